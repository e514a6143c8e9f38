// Quillon's command line taken apart before the toolkit sees it: the toolkit's options (with their values) and the
// files.
#include <gtest/gtest.h>

#include "editor/ui/command_line.h"

TEST(CommandLine, FilesAndTheToolkitsOptions) {
    const struct {
        std::vector<const char*> args; // after the program's name
        std::vector<std::string> toolkit, files;
    } cases[] = {
        {{"a.tmx", "b.tmx"}, {}, {"a.tmx", "b.tmx"}},
        // "--" ends the options: what follows is a file, also "--" and a toolkit option.
        {{"--", "-x.tmx"}, {}, {"-x.tmx"}},
        {{"--", "--name", "--"}, {}, {"--name", "--"}},
        // A name that begins with "-" and is no option of the toolkit is a file.
        {{"-x.tmx", "--help"}, {}, {"-x.tmx", "--help"}},
        // The toolkit's options keep their values out of the files, a value that is not UTF-8 too (shown as text).
        {{"--name", "caf\xE9", "b.tmx"}, {"--name", "caf\\xE9"}, {"b.tmx"}},
        {{"--class=Q\xE9", "--g-fatal-warnings", "--display", ":1", "c.tmx", "--gtk-module", "m"},
         {"--class=Q\\xE9", "--g-fatal-warnings", "--display", ":1", "--gtk-module", "m"},
         {"c.tmx"}},
        {{"--display", "-x.tmx"}, {"--display", "-x.tmx"}, {}},
        // An option without its value is left out (the toolkit would not start); an empty argument names nothing.
        {{"", "d.tmx", "--name"}, {}, {"d.tmx"}},
        // A file name keeps its bytes.
        {{"caf\xE9.tmx"}, {}, {"caf\xE9.tmx"}},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"quillon"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(argv));
        const CommandLine line = SplitCommandLine(int(argv.size()), argv.data());
        std::vector<std::string> toolkit{"quillon"};
        toolkit.insert(toolkit.end(), c.toolkit.begin(), c.toolkit.end());
        EXPECT_EQ(line.toolkit, toolkit);
        EXPECT_EQ(line.files, c.files);
    }
}
