#include "text/system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/scratch_folder.h"
#include "text/files.h"

using keystore::KeyStore;
using keystore::ValueType;

namespace {

std::u16string U(const CStrW& s) { return std::u16string(s.GetBuffer(), size_t(s.GetLength())); }
std::string B(const CStrA& s) { return std::string(s.GetBuffer(), size_t(s.GetLength())); }
std::u32string U32(const CStr32& s) { return std::u32string(s.GetBuffer(), size_t(s.GetLength())); }

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("QUILLON_REGISTRY_DIR", folder_.Path().c_str(), 1); }
    void TearDown() override { unsetenv("QUILLON_REGISTRY_DIR"); }
    KeyStore Store() const { return KeyStore(folder_.Path()); }
    ScratchFolder folder_;
};

TEST_F(RegistryTest, RootNamesAreExactAndCaseSensitive) {
    const std::pair<const char16_t*, RootKey> table[] = {
        {u"HKCR", RootKey::ClassesRoot},
        {u"HKCU", RootKey::CurrentUser},
        {u"HKLM", RootKey::LocalMachine},
        {u"HKU", RootKey::Users},
        {u"HKPD", RootKey::PerformanceData},
        {u"HKDD", RootKey::DynData},
        {u"HKCC", RootKey::CurrentConfig},
        {u"HKEY_CLASSES_ROOT", RootKey::ClassesRoot},
        {u"HKEY_CURRENT_USER", RootKey::CurrentUser},
        {u"HKEY_LOCAL_MACHINE", RootKey::LocalMachine},
        {u"HKEY_USERS", RootKey::Users},
        {u"HKEY_PERFORMANCE_DATA", RootKey::PerformanceData},
        {u"HKEY_DYN_DATA", RootKey::DynData},
        {u"HKEY_CURRENT_CONFIG", RootKey::CurrentConfig},
        {u"hkcu", RootKey::None},
        {u"HKCU ", RootKey::None},
        {u"HKC", RootKey::None},
        {u"", RootKey::None},
    };
    for (const auto& [name, key] : table) {
        EXPECT_EQ(RootKeyFromNameW(name), key);
        std::string narrow(name, name + std::u16string_view(name).size());
        EXPECT_EQ(RootKeyFromNameA(narrow.c_str()), key);
    }
    EXPECT_EQ(RootKeyFromNameW(nullptr), RootKey::None);
}

TEST_F(RegistryTest, ReadsValuesByPath) {
    KeyStore ks = Store();
    ASSERT_EQ(ks.WriteString(RootKey::CurrentUser, u"Software\\X", u"Y", u"value \u00e9\u20ac"), keystore::Status::Ok);
    ASSERT_EQ(ks.WriteString(RootKey::CurrentUser, u"Software\\X", u"", u"default"), keystore::Status::Ok);
    ASSERT_EQ(ks.WriteString(RootKey::CurrentUser, u"", u"Y", u"top"), keystore::Status::Ok);

    struct Case {
        const char16_t* path;
        const char16_t* expected; // "kept" = the result is left unchanged
    } cases[] = {
        {u"HKCU\\Software\\X\\Y", u"value \u00e9\u20ac"},
        {u"HKEY_CURRENT_USER\\software\\x\\y", u"value \u00e9\u20ac"},
        {u"HKCU\\Software\\X\\", u"default"}, // trailing backslash: the key's default value
        {u"HKCU\\Y", u"kept"},                // one backslash
        {u"HKCU", u"kept"},
        {u"hkcu\\Software\\X\\Y", u"kept"}, // root names are case-sensitive
        {u"HKLM\\Software\\X\\Y", u"kept"}, // other roots are empty
        {u"HKCU\\Software\\X\\Missing", u"kept"},
        {u"HKCU\\Software\\Missing\\Y", u"kept"},
        {u"", u"kept"},
    };
    for (const Case& c : cases) {
        CStrW result(u"kept");
        ReadRegistryStringW(result, CStrW(c.path));
        EXPECT_EQ(U(result), c.expected) << std::string(c.path, c.path + std::u16string_view(c.path).size());
    }

    // The byte member speaks code page 1252; the 32-bit member empties its result on a miss.
    CStrA a("kept");
    EXPECT_EQ(B(ReadRegistryStringA(a, CStrA("HKCU\\Software\\X\\Y"))), "value \xE9\x80");
    CStrA missA("kept");
    EXPECT_EQ(B(ReadRegistryStringA(missA, CStrA("HKCU\\Y"))), "kept");
    CStr32 w32(U"kept");
    EXPECT_EQ(U32(ReadRegistryString32(w32, CStr32(U"HKCU\\Software\\X\\Y"))), U"value \u00e9\u20ac");
    EXPECT_EQ(U32(ReadRegistryString32(w32, CStr32(U"HKCU\\Y"))), U"");
}

TEST_F(RegistryTest, AnyTypeReadsAsUnitsWithinItsData) {
    KeyStore ks = Store();
    const struct {
        const char16_t* name;
        std::string data;
        std::u16string expected;
    } cases[] = {
        {u"Empty", std::string(), u""},
        {u"OneByte", std::string("A", 1), u""},              // too small for a unit
        {u"Odd", std::string("A\0B", 3), u"A"},              // the odd last byte is not read
        {u"NoTerminator", std::string("A\0B\0", 4), u"AB"},  // nothing is cut off
        {u"Terminated", std::string("A\0B\0\0\0", 6), u"AB"}, // the terminator is not text
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ks.WriteBinary(RootKey::CurrentUser, u"K", c.name, c.data), keystore::Status::Ok);
        CStrW result(u"kept");
        ReadRegistryStringW(result, CStrW(u"HKCU\\K\\") .Append(c.name));
        EXPECT_EQ(U(result), c.expected);
    }
    ASSERT_EQ(ks.WriteDword(RootKey::CurrentUser, u"K", u"D", 0x00420041), keystore::Status::Ok);
    CStrW result;
    EXPECT_EQ(U(ReadRegistryStringW(result, CStrW(u"HKCU\\K\\D"))), u"AB");
}

TEST(SystemTexts, EnvironmentVariables) {
    setenv("QUILLON_TEST_VAR", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", 1);
    CStrW w(u"old text");
    EXPECT_EQ(U(GetEnvVarW(w, u"QUILLON_TEST_VAR")), u"Gr\u00fc\u00dfe \u20ac");
    CStrA a;
    EXPECT_EQ(B(GetEnvVarA(a, "QUILLON_TEST_VAR")), "Gr\xFC\xDF" "e \x80");
    CStr32 c;
    EXPECT_EQ(U32(GetEnvVar32(c, CStr32(U"QUILLON_TEST_VAR"))), U"Gr\u00fc\u00dfe \u20ac");

    unsetenv("QUILLON_TEST_VAR");
    EXPECT_EQ(U(GetEnvVarW(w, u"QUILLON_TEST_VAR")), u""); // an unset variable empties the text
    setenv("QUILLON_TEST_VAR", "", 1);
    w = u"old";
    EXPECT_EQ(U(GetEnvVarW(w, u"QUILLON_TEST_VAR")), u"");
    setenv("A", "x", 1);
    w = u"old";
    EXPECT_EQ(U(GetEnvVarW(w, u"A=B")), u""); // a name holding '=' reads as unset
    EXPECT_EQ(U(GetEnvVarW(w, u"")), u"");
    EXPECT_EQ(U(GetEnvVarW(w, nullptr)), u"");

    setenv("COMPUTERNAME", "box", 1);
    EXPECT_EQ(U32(GetComputerNameString32(c)), U"box");
}

// A folder named by the environment keeps its bytes: "h" E9 reads as its own byte, not as the look-alike "h" U+FFFD
// that the text decoding makes of it, and goes back to the system as the same bytes.
TEST(SystemTexts, EnvironmentPathsKeepTheirBytes) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"/home/h\xC3\xA9", u"/home/h\u00E9"},       // UTF-8
        {"/home/h\xE9", u"/home/h\xDCE9"},           // not UTF-8: the byte as its lone surrogate
        {"/home/h\xEF\xBF\xBD", u"/home/h\uFFFD"},   // the look-alike itself is a name of its own
        {"/home/h\\xE9", u"/home/h\\xE9"},           // "\xE9" as four letters
    };
    for (const auto& [bytes, path] : cases) {
        setenv("QUILLON_TEST_VAR", bytes.c_str(), 1);
        CStrW w(u"old");
        EXPECT_EQ(U(GetEnvPathW(w, u"QUILLON_TEST_VAR")), path);
        EXPECT_EQ(NameBytesFromPath(w), bytes);
    }
    unsetenv("QUILLON_TEST_VAR");
    CStrW w(u"old");
    EXPECT_EQ(U(GetEnvPathW(w, u"QUILLON_TEST_VAR")), u"");
    setenv("A", "x", 1);
    EXPECT_EQ(U(GetEnvPathW(w, u"A=B")), u"");
}

TEST(SystemTexts, UserName) {
    struct passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    std::string name = pw->pw_name;
    CStrW w(u"old");
    GetUserNameStringW(w);
    EXPECT_EQ(std::string(w.GetBuffer(), w.GetBuffer() + w.GetLength()), name); // login names are ASCII here
    CStrA a;
    EXPECT_EQ(B(GetUserNameStringA(a)), name);
}

TEST(SystemTexts, TimeAndDateUseFixedEnglishNamesAndTwoDigitDays) {
    const char* oldTz = getenv("TZ");
    std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const struct {
        time_t t;
        const char* time;
        const char* date;
    } cases[] = {
        {0, "Thu Jan 01 00:00:00 1970", "01/01/70"},
        {1700000000, "Tue Nov 14 22:13:20 2023", "11/14/23"},
        {951782400, "Tue Feb 29 00:00:00 2000", "02/29/00"},
        {1720000000, "Wed Jul 03 09:46:40 2024", "07/03/24"},
    };
    for (const auto& c : cases) {
        CStrW w;
        CStrA a;
        CStr32 u;
        std::string time(c.time), date(c.date);
        EXPECT_EQ(U(GetTimeStringW(w, c.t)), std::u16string(time.begin(), time.end()));
        EXPECT_EQ(B(GetTimeStringA(a, c.t)), time);
        EXPECT_EQ(U32(GetTimeString32(u, c.t)), std::u32string(time.begin(), time.end()));
        EXPECT_EQ(U(GetDateStringW(w, c.t)), std::u16string(date.begin(), date.end()));
        EXPECT_EQ(B(GetDateStringA(a, c.t)), date);
        EXPECT_EQ(U32(GetDateString32(u, c.t)), std::u32string(date.begin(), date.end()));
    }
    CStrW now;
    EXPECT_EQ(GetTimeStringW(now).GetLength(), 24);
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(CommandLine, NeedsQuotingKnowsTheNineteenCharacters) {
    const std::u16string special = u" \t&()[]{}^=;!'+,`~\u00A0";
    ASSERT_EQ(special.size(), 19u);
    for (char16_t c : special) EXPECT_EQ(CStrW(std::u16string(u"a") .append(1, c).c_str()).NeedsQuoting(), 1);
    for (const char16_t* s : {u"", u"plain", u"/usr/bin/x.exe", u"a\"b", u"%PATH%", u"<>|*", u"$HOME"})
        EXPECT_EQ(CStrW(s).NeedsQuoting(), 0);
}

TEST(CommandLine, QuoteForCommandLine) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"\"\"\"", u"\"\""},
        {u"", u"\"\""},
        {u"/opt/Program Files/x", u"\"/opt/Program Files/x\""},
        {u"\"/opt/Program Files/x\"", u"\"/opt/Program Files/x\""},
        {u"/opt/tools/x", u"/opt/tools/x"},
        {u"a\"b", u"ab"},
        {u"x=1", u"\"x=1\""},
    };
    for (const auto& [in, out] : cases) {
        CStrW s(in);
        EXPECT_EQ(U(s.QuoteForCommandLine()), out);
    }
}

std::vector<std::u16string> Items(const CStrArrayW& a) {
    std::vector<std::u16string> out;
    for (int i = 0; i < a.GetCount(); ++i) out.push_back(U(*a.ElementAt(i)));
    return out;
}

TEST(CommandLine, SplitCommandLine) {
    const struct {
        const char16_t* line;
        std::vector<std::u16string> args;
    } cases[] = {
        {u"", {}},
        {u"prog", {u"prog"}},
        {u"prog a  b\tc ", {u"prog", u"a", u"b", u"c"}},
        {u"\"/opt/my prog\" \"a b\" c", {u"\"/opt/my prog\"", u"\"a b\"", u"c"}},
        {u"prog \"\" x", {u"prog", u"\"\"", u"x"}},
        {u"prog a\\\"b", {u"prog", u"ab"}},            // \" is a literal quote, then removed by the quoting
        {u"prog a\\\\b \\\\\"c d\"", {u"prog", u"a\\\\b", u"\"\\c d\""}}, // backslashes stay unless before a quote
        {u"prog x=1", {u"prog", u"\"x=1\""}},
        {u" lead", {u"\"\"", u"lead"}}, // a line starting with a blank has an empty program name
    };
    for (const auto& c : cases) EXPECT_EQ(Items(SplitCommandLine(CStrW(c.line))), c.args);
}

TEST(CommandLine, QuotedArgumentsSplitBackToThemselves) {
    const std::vector<std::u16string> args = {u"prog", u"plain", u"with space", u"", u"semi;colon", u"tab\there",
                                              u"/path/to/file.tmx", u"x=1", u"\u00A0nbsp"};
    CStrW line;
    std::vector<std::u16string> quoted;
    for (const std::u16string& a : args) {
        CStrW q(a.c_str());
        q.QuoteForCommandLine();
        quoted.push_back(U(q));
        line.Append(q).Append(u' ');
    }
    EXPECT_EQ(Items(SplitCommandLine(line)), quoted);
}

TEST(CommandLine, RemoveEmptyItemsKeepsOrder) {
    CStrArrayW a;
    for (const char16_t* s : {u"", u"a", u"", u"", u"b", u"c", u""}) a.Add(s);
    EXPECT_EQ(Items(RemoveEmptyItems(a)), (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

TEST(CommandLine, OwnArgumentsStartWithTheProgram) {
    CStrArrayW own;
    own.Add(u"stale");
    GetOwnArguments(own);
    ASSERT_GE(own.GetCount(), 1);
    std::u16string first = U(*own.ElementAt(0));
    EXPECT_NE(first.find(u"test_text"), std::u16string::npos);
}

TEST(CommandLine, MakeCommandLine) {
    const struct {
        const char16_t* program;
        const char16_t* arguments;
        const char16_t* line;
    } cases[] = {
        {u"xdg-open", u"", u"xdg-open "},
        {u"xdg-open", u" \t ", u"xdg-open "},
        {u"\"xdg-open\"", u"  /tmp/help.rtf\t", u"xdg-open /tmp/help.rtf"},
        {u"/opt/Program Files/x", u"a\r\nb", u"\"/opt/Program Files/x\" a  b"},
        {u"/missing/dir/x", u"a", u"/missing/dir/x a"},
    };
    for (const auto& c : cases) EXPECT_EQ(U(MakeCommandLine(CStrW(c.program), CStrW(c.arguments))), c.line);

    // A bare name stays a bare name even when a file of that name is in the current folder.
    ScratchFolder tmp;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(tmp.Path().c_str()), 0);
    FILE* f = fopen("tool", "w");
    fclose(f);
    mkdir("sub", 0700);
    f = fopen("sub/tool", "w");
    fclose(f);
    std::u16string folder(tmp.Path().begin(), tmp.Path().end());
    EXPECT_EQ(U(MakeCommandLine(CStrW(u"tool"), CStrW(u""))), u"tool ");
    EXPECT_EQ(U(MakeCommandLine(CStrW(u"sub/tool"), CStrW(u""))), folder + u"/sub/tool ");
    ASSERT_EQ(chdir(cwd), 0);

    // The own-arguments token, in any case, stands for the arguments after the program's path.
    CStrArrayW own;
    GetOwnArguments(own);
    own.RemoveAt(0);
    RemoveEmptyItems(own);
    std::u16string expected = u"prog ";
    for (int i = 0; i < own.GetCount(); ++i) expected += U(*own.ElementAt(i)) + u"  ";
    while (expected.size() > 5 && expected.back() == u' ') expected.pop_back();
    EXPECT_EQ(U(MakeCommandLine(CStrW(u"prog"), OwnArgumentsToken)), expected);
}

// Waits until the process has no child left, running or a zombie; false when one is still there after
// the time-out. Nothing is reaped here (WNOWAIT), so a child that RunProgram failed to reap stays visible. The
// callers' time-out only ends the wait for a child that is never reaped: minutes, far above any slowdown.
bool NoChildrenLeft(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(RunProgram, StartsWithAnArgumentArrayAndLeavesNoZombie) {
    ScratchFolder tmp;
    std::u16string dir(tmp.Path().begin(), tmp.Path().end());
    // Arguments reach the program literally: blanks inside quotes, and shell syntax as plain text.
    CStrW args((u"\"" + dir + u"/a b\" " + dir + u"/x;y$(z)` " + dir + u"/c").c_str());
    int r = RunProgram(CStrW(u"touch"), args);
    EXPECT_TRUE(r == 0 || r == 1) << r;
    ASSERT_TRUE(NoChildrenLeft(std::chrono::minutes(2)));
    struct stat st;
    EXPECT_EQ(stat((tmp.Path() + "/a b").c_str(), &st), 0);
    EXPECT_EQ(stat((tmp.Path() + "/x;y$(z)`").c_str(), &st), 0);
    EXPECT_EQ(stat((tmp.Path() + "/c").c_str(), &st), 0);

    // Still running after 100 ms: 1, and the child is reaped when it ends.
    EXPECT_EQ(RunProgram(CStrW(u"sleep"), CStrW(u"1")), 1);
    EXPECT_TRUE(NoChildrenLeft(std::chrono::minutes(2)));

    // Ended within 100 ms: 0 (a busy machine may need a few tries to end "true" that fast).
    int ended = -1;
    for (int attempt = 0; attempt < 10 && ended != 0; ++attempt) {
        ended = RunProgram(CStrW(u"true"), CStrW(u""));
        EXPECT_TRUE(ended == 0 || ended == 1) << ended;
    }
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(NoChildrenLeft(std::chrono::minutes(2)));

    // A program that cannot be started gives the system's error code.
    EXPECT_EQ(RunProgram(CStrW(u"quillon-no-such-program"), CStrW(u"")), ENOENT);
    EXPECT_EQ(RunProgram(CStrW(u""), CStrW(u"x")), ENOENT);
    EXPECT_EQ(RunProgram(CStrW((dir + u"/a b").c_str()), CStrW(u"")), EACCES); // not executable
}

} // namespace
