#include "editor/ui/command_line.h"

#include "text/files.h"

namespace {

// The toolkit's options that take a value ("--name V" or "--name=V"), and those that take none.
constexpr const char* kValueOptions[] = {"--class",     "--name",      "--display",   "--gtk-module",
                                         "--gdk-debug", "--gdk-no-debug", "--gtk-debug", "--gtk-no-debug"};
constexpr const char* kFlagOptions[] = {"--g-fatal-warnings"};

bool IsValueOption(const std::string& arg) {
    for (const char* option : kValueOptions)
        if (arg == option)
            return true;
    return false;
}

// "--name=V" for an option that takes a value.
bool IsValueOptionWithValue(const std::string& arg) {
    const size_t equals = arg.find('=');
    return equals != std::string::npos && IsValueOption(arg.substr(0, equals));
}

bool IsFlagOption(const std::string& arg) {
    for (const char* option : kFlagOptions)
        if (arg == option)
            return true;
    return false;
}

std::string AsText(const std::string& bytes) {
    return NameBytesFromPath(ShownPath(PathFromNameBytes(bytes.data(), bytes.size())));
}

} // namespace

CommandLine SplitCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    line.toolkit.push_back(argc > 0 && argv[0] ? argv[0] : "quillon");
    bool optionsEnd = false;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string arg = argv[i];
        if (optionsEnd) {
            if (!arg.empty())
                line.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (IsValueOption(arg)) {
            // An option at the end, without its value, is left out: the toolkit would refuse to start.
            if (i + 1 < argc && argv[i + 1]) {
                line.toolkit.push_back(arg);
                line.toolkit.push_back(AsText(argv[++i]));
            }
        } else if (IsValueOptionWithValue(arg) || IsFlagOption(arg)) {
            line.toolkit.push_back(AsText(arg));
        } else if (!arg.empty()) {
            line.files.push_back(arg);
        }
    }
    return line;
}
