#include "tools/ostrel.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "text/files.h"
#include "text/globals.h"
#include "tools/recode.h"

namespace {

// A text for the console that may hold a file name's bytes: each byte that is not UTF-8 as "\xE9".
std::string Shown(const std::string& text) {
    return NameBytesFromPath(ShownPath(PathFromNameBytes(text.data(), text.size())));
}

} // namespace

int HasUtf16ToUtf8Switch(int argc, const char* const* argv) {
    for (int i = 3; i < argc; ++i) {
        const char* a = argv[i];
        if (a && (a[0] == '/' || a[0] == '-') && (a[1] == 'u' || a[1] == 'U')) return 1;
    }
    return 0;
}

std::string FormatProcessingTime(uint32_t now, uint32_t start) {
    uint32_t s = (now - start) / 1000;
    char line[96];
    if (s >= 3600)
        std::snprintf(line, sizeof line, "Processing time: %d hr, %d min, %d sec\n", static_cast<int>(s / 3600),
                      static_cast<int>(s % 3600 / 60), static_cast<int>(s % 3600 % 60));
    else if (s >= 60)
        std::snprintf(line, sizeof line, "Processing time: %d min, %d sec\n", static_cast<int>(s / 60),
                      static_cast<int>(s % 60));
    else
        std::snprintf(line, sizeof line, "Processing time: %d sec\n", static_cast<int>(s));
    return line;
}

namespace {

// The run; `recoded` is set once the recoded file has taken the target's place.
int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, bool& recoded) {
    std::fputs("Ostrel - TMX file recoder between UTF-8 and UTF-16 v1.01\n", out);
    std::fputs("Built on Thu Feb 09 19:44:34 2012\n", out);
    if (argc < 3) {
        std::fputs("Wrong syntax. Use the program like this:\n", out);
        std::fputs("Ostrel infile.tmx outfile.tmx [/U]\n", out);
        std::fputs("/U - recode from UTF-16 to UTF-8\n", out);
        return 1;
    }
    int direction = argc == 3 ? RecodeUtf8ToUtf16 : HasUtf16ToUtf8Switch(argc, argv);
    bool started = false;
    RecodeHooks hooks;
    hooks.started = [&] {
        std::fprintf(out, "Recoding %s...", Shown(argv[1]).c_str());
        std::fflush(out);
        started = true;
    };
    hooks.finished = [&] {
        recoded = true;
        std::fputs("Done!\n", out);
    };
    RecodeResult result = RecodeFile(argv[1], argv[2], direction, hooks);
    if (!result.ok) {
        if (started) std::fputs("\n", out);
        std::fflush(out);
        std::fprintf(err, "Ostrel: %s\n", Shown(result.reason).c_str());
        return 2;
    }
    const std::string note = Shown(RecodeNote(result));
    for (size_t at = 0; at < note.size();) {
        const size_t end = std::min(note.find('\n', at), note.size());
        std::fprintf(err, "Ostrel: %.*s\n", static_cast<int>(end - at), note.data() + at);
        at = end + 1;
    }
    std::fputs("Well Done!\n", out);
    std::fputs(FormatProcessingTime(GetTickCount32(), LibraryStartTick).c_str(), out);
    return 0;
}

} // namespace

int RunOstrel(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // The recoding says memory that it cannot have itself and leaves the target; this is for the texts around it.
    // The exit status tells what became of the target: once the recoded file is in place the run succeeded, whatever
    // could not be printed after.
    bool recoded = false;
    try {
        return Run(argc, argv, out, err, recoded);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    std::fflush(out);
    if (recoded) {
        std::fputs("Ostrel: The file was recoded. Not enough memory is available to say more.\n", err);
        return 0;
    }
    std::fputs("Ostrel: Not enough memory.\n", err);
    return 2;
}
