#include "tools/ostrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

TEST(Ostrel, SwitchParsing) {
    struct Case {
        std::vector<const char*> args;
        int expected;
    } cases[] = {
        {{"Ostrel", "in.tmx", "out.tmx"}, 0},
        {{"Ostrel", "in.tmx", "out.tmx", "-u"}, 1},
        {{"Ostrel", "in.tmx", "out.tmx", "/x", "/U"}, 1},
        {{"Ostrel", "in.tmx", "out.tmx", "/Unicode"}, 1},
        {{"Ostrel", "in.tmx", "out.tmx", "U"}, 0},
        {{"Ostrel", "-u", "out.tmx", "x"}, 0}, // only arguments after the target count
        {{"Ostrel", "in.tmx", "out.tmx", ""}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasUtf16ToUtf8Switch(static_cast<int>(c.args.size()), c.args.data()), c.expected)
            << c.args.back();
}

TEST(Ostrel, ProcessingTimeForms) {
    EXPECT_EQ(FormatProcessingTime(3725000, 0), "Processing time: 1 hr, 2 min, 5 sec\n");
    EXPECT_EQ(FormatProcessingTime(59900, 0), "Processing time: 59 sec\n");
    EXPECT_EQ(FormatProcessingTime(61000 + 500, 500), "Processing time: 1 min, 1 sec\n");
    // Tick counts wrap around at 2^32 milliseconds.
    EXPECT_EQ(FormatProcessingTime(2000, 0xFFFFFFFFu - 999), "Processing time: 3 sec\n");
}

namespace {

struct ProgramRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs ostrel with the arguments; launcher, when given, is the command line that starts it.
ProgramRun RunOstrelProgram(const std::string& args, const std::string& dir, const std::string& launcher = "") {
    std::string out = dir + "/stdout", err = dir + "/stderr";
    std::string command = launcher + std::string(OSTREL_PATH) + " " + args + " >" + out + " 2>" + err;
    int status = std::system(command.c_str());
    auto read = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
}

} // namespace

TEST(Ostrel, ProgramExitCodesAndMessages) {
    fs::path dir = fs::temp_directory_path() / ("ostrel_test." + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string d = dir.string();

    ProgramRun usage = RunOstrelProgram("only-one", d);
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_NE(usage.out.find("v1.01"), std::string::npos);
    EXPECT_NE(usage.out.find("Thu Feb 09 19:44:34 2012"), std::string::npos);
    EXPECT_NE(usage.out.find("Ostrel infile.tmx outfile.tmx [/U]\n/U - recode from UTF-16 to UTF-8\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "only-one"));

    std::ofstream(dir / "in.tmx", std::ios::binary) << "<tmx/>";
    ProgramRun ok = RunOstrelProgram(d + "/in.tmx " + d + "/out.tmx", d);
    EXPECT_EQ(ok.exitCode, 0);
    // The time in whole seconds: a busy machine may take one or more.
    const std::string done = "Recoding " + d + "/in.tmx...Done!\nWell Done!\nProcessing time: ";
    const size_t at = ok.out.find(done);
    EXPECT_TRUE(at != std::string::npos &&
                std::regex_match(ok.out.substr(at + done.size()), std::regex("[0-9]+ sec\n")))
        << ok.out;
    EXPECT_EQ(fs::file_size(dir / "out.tmx"), 2u + 2u * 6u);

    ProgramRun failed = RunOstrelProgram(d + "/missing.tmx " + d + "/out.tmx /U", d);
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_NE(failed.err.find("missing.tmx"), std::string::npos);
    EXPECT_EQ(failed.out.find("Well Done!"), std::string::npos);
    EXPECT_EQ(fs::file_size(dir / "out.tmx"), 14u);
    fs::remove_all(dir);
}

// A source in another encoding than the direction reads, by its byte-order mark or, without one, by its text: the
// reason on standard error, exit code 2, no target made and an existing one kept. Invalid UTF-8 bytes are recoded
// and counted on standard error, with exit code 0.
TEST(Ostrel, ProgramRefusesAForeignMarkAndCountsInvalidBytes) {
    fs::path dir = fs::temp_directory_path() / ("ostrel_marks." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string d = dir.string();
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    };
    auto read = [&](const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    write("be.tmx", std::string("\xFE\xFF\0<\0t\0m\0x\0>", 12));
    write("le.tmx", std::string("\xFF\xFE<\0t\0m\0x\0>\0", 12));
    write("utf8.tmx", "\xEF\xBB\xBF<tmx>");
    write("plain8.tmx", "<?xml version=\"1.0\"?>\n<tmx version=\"1.4\"><body>Grüße</body></tmx>\n");
    write("plain16.tmx", std::string("<\0t\0m\0x\0>\0\x1F\x04</\0t\0m\0x\0>\0", 24));
    const struct {
        const char* source;
        const char* switches;
        const char* reason;
    } cases[] = {
        {"be.tmx", "", "Ostrel: The file is UTF-16 big-endian, not UTF-8.\n"},
        {"le.tmx", "", "Ostrel: The file is UTF-16 little-endian, not UTF-8.\n"},
        {"utf8.tmx", " /U", "Ostrel: The file is UTF-8, not UTF-16 little-endian.\n"},
        {"plain8.tmx", " /U", "Ostrel: The file is UTF-8, not UTF-16 little-endian.\n"},
        {"plain16.tmx", "", "Ostrel: The file is UTF-16 little-endian, not UTF-8.\n"},
    };
    for (const auto& c : cases) {
        for (bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.source) + (existing ? " over a file" : ""));
            fs::remove(dir / "out.tmx");
            if (existing) write("out.tmx", "keep me");
            ProgramRun run = RunOstrelProgram(d + "/" + c.source + " " + d + "/out.tmx" + c.switches, d);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.err, c.reason);
            EXPECT_EQ(run.out.find("Well Done!"), std::string::npos);
            EXPECT_EQ(fs::exists(dir / "out.tmx"), existing);
            if (existing) {
                EXPECT_EQ(read("out.tmx"), "keep me");
            }
        }
    }

    write("broken.tmx", "<seg>a\xFF b\xC0 c\x80</seg>");
    ProgramRun run = RunOstrelProgram(d + "/broken.tmx " + d + "/out.tmx", d);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Ostrel: 3 bytes that are not valid UTF-8 were replaced by the character U+FFFD.\n");
    EXPECT_NE(run.out.find("Done!\nWell Done!\n"), std::string::npos) << run.out;
    EXPECT_EQ(read("out.tmx").size(), 2u + 2u * 19u);
    fs::remove_all(dir);
}

// Under a file-size limit smaller than the output, the write fails and is said: exit code 2, the reason on standard
// error, no target made and an existing one kept, nothing left in the folder.
TEST(Ostrel, AFileSizeLimitIsAWriteFailure) {
    fs::path dir = fs::temp_directory_path() / ("ostrel_limit." + std::to_string(getpid()));
    fs::create_directories(dir / "out");
    const std::string d = dir.string();
    std::ofstream(dir / "in.tmx", std::ios::binary) << "<tmx>" + std::string(300000, 'x') + "</tmx>";
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over a file" : "new target");
        if (existing) std::ofstream(dir / "out" / "target.tmx", std::ios::binary) << "keep me";
        ProgramRun run = RunOstrelProgram(d + "/in.tmx " + d + "/out/target.tmx", d, "prlimit --fsize=65536 ");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "Ostrel: Cannot write \"" + d + "/out/target.tmx\": File too large\n");
        EXPECT_EQ(run.out.find("Well Done!"), std::string::npos);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, existing ? std::vector<std::string>{"target.tmx"} : std::vector<std::string>{});
        if (existing) {
            std::ifstream in(dir / "out" / "target.tmx", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
        }
    }
    fs::remove_all(dir);
}

// As an ordinary user, a target that exists and may not be written (a write-protected file in a folder the user may
// write) is refused as the shell's ">" refuses it: the reason on standard error, exit code 2, the file's bytes and
// mode kept. Root may replace it. A truncated UTF-16 source is recoded and what was replaced or left out is said on
// standard error, with exit code 0.
TEST(Ostrel, ProgramRefusesAWriteProtectedTargetAndReportsTruncatedUtf16) {
    fs::path dir = fs::temp_directory_path() / ("ostrel_protected." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string d = dir.string();
    auto read = [&](const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::ofstream(dir / "source.txt", std::ios::binary) << "<tmx/>";
    std::ofstream(dir / "protected.tmx", std::ios::binary) << "keep me";
    fs::permissions(dir, fs::perms::all);
    fs::permissions(dir / "protected.tmx", fs::perms(0444));
    if (geteuid() == 0) {
        ProgramRun run = RunOstrelProgram(d + "/source.txt " + d + "/protected.tmx", d,
                                          "setpriv --reuid=nobody --regid=nogroup --clear-groups ");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "Ostrel: Cannot write \"" + d + "/protected.tmx\": Permission denied\n");
        EXPECT_EQ(run.out.find("Done!"), std::string::npos) << run.out;
        EXPECT_EQ(read("protected.tmx"), "keep me");
        EXPECT_EQ(fs::status(dir / "protected.tmx").permissions(), fs::perms(0444));
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"protected.tmx", "source.txt", "stderr", "stdout"}));
    }
    ProgramRun root = RunOstrelProgram(d + "/source.txt " + d + "/protected.tmx", d);
    EXPECT_EQ(root.exitCode, geteuid() == 0 ? 0 : 2) << root.err;
    EXPECT_EQ(fs::status(dir / "protected.tmx").permissions(), fs::perms(0444));

    // UTF-16 cut inside a surrogate pair, then one byte of the next unit.
    std::ofstream(dir / "cut16.tmx", std::ios::binary) << std::string("\xFF\xFE<\0t\0>\0\x3D\xD8\x00", 11);
    ProgramRun cut = RunOstrelProgram(d + "/cut16.tmx " + d + "/cut8.tmx /U", d);
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_EQ(cut.err, "Ostrel: 1 unit that is not valid UTF-16 (a surrogate without its partner) was replaced by the "
                       "character U+FFFD.\nOstrel: The file ends in the middle of a UTF-16 unit: its last byte was left "
                       "out.\n");
    EXPECT_NE(cut.out.find("Done!\nWell Done!\n"), std::string::npos) << cut.out;
    EXPECT_EQ(read("cut8.tmx"), "\xEF\xBB\xBF<t>\xEF\xBF\xBD");
    fs::remove_all(dir);
}

namespace {

// Runs ostrel with args (after the program's name) in a child that first runs prepare (false: it gives up with exit
// code 125); the exit code, or minus the signal that ended it.
int RunOstrelChild(const std::vector<std::string>& args, const std::function<bool()>& prepare) {
    std::vector<char*> argv{const_cast<char*>(OSTREL_PATH)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!prepare())
            _exit(125);
        execv(OSTREL_PATH, argv.data());
        _exit(126);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// RunOstrelChild with standard output and error the descriptors out and err, and SIGPIPE as a shell leaves it
// (ending the program).
int RunOstrelWritingTo(const std::vector<std::string>& args, int out, int err) {
    return RunOstrelChild(args, [&] {
        signal(SIGPIPE, SIG_DFL);
        return dup2(out, 1) >= 0 && dup2(err, 2) >= 0;
    });
}

} // namespace

// Output that cannot be written, to a pipe whose reader has gone (as "| true" leaves it) or to a full disk, is lost
// and changes nothing else: the target is recoded with exit code 0 (also where the count of invalid bytes cannot be
// said), or left as it was with exit code 2.
TEST(Ostrel, OutputThatCannotBeWrittenChangesNeitherTheTargetNorTheExitCode) {
    const fs::path dir = fs::temp_directory_path() / ("ostrel_pipes." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string d = dir.string();
    auto read = [&](const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::ofstream(dir / "in.tmx", std::ios::binary) << "<tmx>Grüße</tmx>";
    std::ofstream(dir / "broken.tmx", std::ios::binary) << "<tmx>a\xFF</tmx>";
    ASSERT_EQ(RunOstrelProgram(d + "/in.tmx " + d + "/in16.tmx", d).exitCode, 0);
    ASSERT_EQ(RunOstrelProgram(d + "/broken.tmx " + d + "/broken16.tmx", d).exitCode, 0);
    int closedPipe[2];
    ASSERT_EQ(pipe(closedPipe), 0);
    close(closedPipe[0]);
    const int full = open("/dev/full", O_WRONLY);
    const int file = open((d + "/output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(full, 0);
    ASSERT_GE(file, 0);
    const struct {
        const char* name;
        const char* source;
        int out, err;
        int exitCode;
        const char* target; // what the target holds after the run: a recoded source, or "" for "keep me"
    } cases[] = {
        {"output to a closed pipe", "in.tmx", closedPipe[1], file, 0, "in16.tmx"},
        {"both to a closed pipe, a count of invalid bytes", "broken.tmx", closedPipe[1], closedPipe[1], 0,
         "broken16.tmx"},
        {"a failure's reason to a closed pipe", "missing.tmx", file, closedPipe[1], 2, ""},
        {"both to a full disk, a count of invalid bytes", "broken.tmx", full, full, 0, "broken16.tmx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "target.tmx", std::ios::binary) << "keep me";
        EXPECT_EQ(RunOstrelWritingTo({d + "/" + c.source, d + "/target.tmx"}, c.out, c.err), c.exitCode);
        EXPECT_EQ(read("target.tmx"), *c.target ? read(c.target) : "keep me");
    }
    close(closedPipe[1]);
    close(full);
    close(file);
    fs::remove_all(dir);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSTREL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OSTREL_TEST_SANITIZED 1
#endif
#endif

namespace {

// Runs ostrel with args (after the program's name) with its address space limited to limit bytes (setrlimit in
// the child, before the program is loaded), its output in dir/stdout and dir/stderr.
ProgramRun RunOstrelLimited(const std::vector<std::string>& args, const std::string& dir, rlim_t limit) {
    const std::string out = dir + "/stdout", err = dir + "/stderr";
    const int code = RunOstrelChild(args, [&] {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const struct rlimit as{limit, limit};
        return o >= 0 && e >= 0 && dup2(o, 1) >= 0 && dup2(e, 2) >= 0 && setrlimit(RLIMIT_AS, &as) == 0;
    });
    auto read = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return {code, read(out), read(err)};
}

} // namespace

// Ostrel under an address-space limit, in both directions, from a limit too small to start the program up to one
// under which it recodes: each run recodes the file, or says on standard error that memory ran short with exit code
// 2 and leaves the existing target as it was, with nothing beside it. Below those only the system's loader and the
// C++ runtime's own start may fail (no memory to load a library, or to make any exception at all).
TEST(Ostrel, ShortOfMemoryItSaysSoAndLeavesTheTarget) {
#ifdef OSTREL_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#else
    fs::path dir = fs::temp_directory_path() / ("ostrel_memory." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string d = dir.string();
    std::string utf8 = "<?xml version=\"1.0\"?>\n<tmx version=\"1.4\"><body>\n";
    for (int k = 0; k < 200; ++k)
        utf8 += "<tu><tuv xml:lang=\"de-DE\"><seg>Grüße " + std::to_string(k) + "</seg></tuv></tu>\n";
    utf8 += "</body></tmx>\n";
    std::ofstream(dir / "in8.tmx", std::ios::binary) << utf8;
    // What each direction makes without a limit.
    ASSERT_EQ(RunOstrelLimited({d + "/in8.tmx", d + "/in16.tmx"}, d, RLIM_INFINITY).exitCode, 0);
    ASSERT_EQ(RunOstrelLimited({d + "/in16.tmx", d + "/back8.tmx", "/U"}, d, RLIM_INFINITY).exitCode, 0);
    auto read = [&](const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const struct {
        const char* source;
        const char* switches;
        std::string recoded;
    } directions[] = {{"in8.tmx", "", read("in16.tmx")}, {"in16.tmx", "/U", read("back8.tmx")}};
    const std::string old = "the target as it was";
    for (const auto& direction : directions) {
        bool started = false, recoded = false;
        int saidShort = 0;
        for (rlim_t limit = rlim_t(2) << 20; !recoded && limit < (rlim_t(256) << 20); limit += 32 << 10) {
            std::ofstream(dir / "target.tmx", std::ios::binary) << old;
            std::vector<std::string> args{d + "/" + direction.source, d + "/target.tmx"};
            if (*direction.switches)
                args.push_back(direction.switches);
            const ProgramRun run = RunOstrelLimited(args, d, limit);
            const std::string at = std::string(direction.source) + " under " + std::to_string(limit >> 10) + " KB: ";
            if (run.exitCode == 0) {
                recoded = true;
                EXPECT_TRUE(read("target.tmx") == direction.recoded) << at << "not the recoded text";
                continue;
            }
            // The system's loader says why on standard error and ends with 127, a code that Ostrel never gives.
            const bool loaderFailed = run.exitCode == 127;
            const bool runtimeFailed =
                run.exitCode == -SIGABRT && run.err == "terminate called without an active exception\n";
            if (!started && (loaderFailed || runtimeFailed))
                continue;
            started = true;
            EXPECT_EQ(run.exitCode, 2) << at << run.err;
            EXPECT_NE(run.err.find("Not enough memory"), std::string::npos) << at << run.err;
            EXPECT_EQ(run.out.find("Well Done!"), std::string::npos) << at;
            EXPECT_EQ(read("target.tmx"), old) << at << "the target was changed";
            size_t files = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
                ++files;
            EXPECT_EQ(files, 6u) << at << "a file was left beside the target";
            saidShort += run.exitCode == 2;
            if (HasFailure())
                break;
        }
        EXPECT_TRUE(recoded) << direction.source << ": not recoded under 256 MB";
        EXPECT_GT(saidShort, 0) << direction.source << ": no limit under which memory ran short";
    }
    fs::remove_all(dir);
#endif
}

// A name whose bytes are not UTF-8 ("caf" E9) is recoded by those bytes, and every message shows such a byte as
// "\xE9" (the byte itself would make the console's text invalid UTF-8): the progress line and a failure's reason.
TEST(Ostrel, MessagesShowANameByteThatIsNotUtf8AsAnEscape) {
    const fs::path dir = fs::temp_directory_path() / ("ostrel_names." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string d = dir.string();
    std::ofstream(d + "/caf\xE9.tmx", std::ios::binary) << "<tmx/>";
    const auto run = [](const std::string& source, const std::string& target) {
        const char* argv[] = {"Ostrel", source.c_str(), target.c_str()};
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int code = RunOstrel(3, argv, out, err);
        const auto text = [](std::FILE* f) {
            std::string s(size_t(std::ftell(f)), '\0');
            std::rewind(f);
            s.resize(std::fread(s.data(), 1, s.size(), f));
            std::fclose(f);
            return s;
        };
        return ProgramRun{code, text(out), text(err)};
    };
    const ProgramRun done = run(d + "/caf\xE9.tmx", d + "/out\xE9.tmx");
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_NE(done.out.find("Recoding " + d + "/caf\\xE9.tmx...Done!\n"), std::string::npos) << done.out;
    EXPECT_EQ(fs::file_size(d + "/out\xE9.tmx"), 2u + 2u * 6u);

    const ProgramRun failed = run(d + "/caf\xE9.tmx", d + "/none\xE9/out.tmx");
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_NE(failed.err.find(d + "/none\\xE9/out.tmx"), std::string::npos) << failed.err;
    for (const std::string* text : {&done.out, &done.err, &failed.out, &failed.err})
        EXPECT_EQ(text->find('\xE9'), std::string::npos) << *text;
    fs::remove_all(dir);
}
