/*
 * Connects the UTF-16 text classes to the system. It converts text to and from UTF-8 and code page
 * 1252 at the edge, splits registry paths into root, key and value name for the key store, and
 * looks up environment variables and the user. It also produces the local time and date as fixed
 * English text and handles command lines. Command-line text takes one path: MakeCommandLine cleans
 * the program and argument text into one line, and RunProgram splits that line again with
 * ParseCommandLine into an argv array for posix_spawnp. The quotes QuoteForCommandLine adds must
 * therefore read back under the same parsing rules. Most byte and 32-bit members convert their
 * input and call the UTF-16 members.
 */
#include "text/system.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "text/encoding.h"
#include "text/files.h"

// The process environment, handed unchanged to posix_spawnp so the started program inherits the
// current variables.
extern char** environ;

const CStrW OwnArgumentsToken(u"<>|*");

namespace {

// ---- conversions at the system boundary ------------------------------------------------------

// UTF-8 (the system's texts) and code page 1252 (the byte layer's texts) to and from UTF-16.
CStrW FromUtf8(const char* s, size_t n) {
    // The explicit count lets callers decode a slice of a longer buffer, as GetOwnArguments does
    // for each zero-separated argument.
    const std::u16string units = Utf8ToUtf16String(s, n);
    CStrW r;
    r.Assign(units.data(), int(units.size()));
    return r;
}

// A null pointer gives an empty string instead of reaching strlen.
CStrW FromUtf8(const char* s) { return s ? FromUtf8(s, std::strlen(s)) : CStrW(); }

std::string ToUtf8(const char16_t* p, size_t n) { return Utf16ToUtf8String(p, n); }

CStrA ToAnsi(const CStrW& s) {
    // The buffer is sized at one byte per UTF-16 unit and then cut to the count Utf16ToCp1252
    // reports.
    std::string out(size_t(s.GetLength()), '\0');
    out.resize(Utf16ToCp1252(s.GetBuffer(), size_t(s.GetLength()), out.data()));
    CStrA r;
    r.Assign(out.data(), int(out.size()));
    return r;
}

CStrW FromAnsi(const char* s, size_t n) {
    // One UTF-16 unit per byte at most, cut to the count Cp1252ToUtf16 reports.
    std::u16string out(n, u'\0');
    out.resize(Cp1252ToUtf16(s, n, out.data()));
    CStrW r;
    r.Assign(out.data(), int(out.size()));
    return r;
}

// ---- registry path ------------------------------------------------------------------------------

constexpr struct {
    const char* name;
    RootKey key;
} kRootNames[] = {
    {"HKCR", RootKey::ClassesRoot},
    {"HKCU", RootKey::CurrentUser},
    {"HKLM", RootKey::LocalMachine},
    {"HKU", RootKey::Users},
    {"HKPD", RootKey::PerformanceData},
    {"HKDD", RootKey::DynData},
    {"HKCC", RootKey::CurrentConfig},
    {"HKEY_CLASSES_ROOT", RootKey::ClassesRoot},
    {"HKEY_CURRENT_USER", RootKey::CurrentUser},
    {"HKEY_LOCAL_MACHINE", RootKey::LocalMachine},
    {"HKEY_USERS", RootKey::Users},
    {"HKEY_PERFORMANCE_DATA", RootKey::PerformanceData},
    {"HKEY_DYN_DATA", RootKey::DynData},
    {"HKEY_CURRENT_CONFIG", RootKey::CurrentConfig},
};

// Works for byte and UTF-16 names alike, comparing each unit with the ASCII table name widened to
// Unit.
template <typename Unit> RootKey RootKeyFromName(const Unit* name, size_t n) {
    if (!name) return RootKey::None;
    for (const auto& r : kRootNames) {
        size_t i = 0;
        while (i < n && r.name[i] && Unit(r.name[i]) == name[i]) ++i;
        // Only a whole-name match counts. For example, "HKC" with n = 3 stops where the table name
        // still goes on, and "HKCUX" with n = 5 stops at i = 4 < n.
        if (i == n && !r.name[i]) return r.key;
    }
    return RootKey::None;
}

// Reads the data of ROOT\key\...\value; false when the path has fewer than two backslashes or nothing
// can be read.
bool ReadRegistryData(const char16_t* p, size_t n, std::string* data, keystore::ValueType* type) {
    std::u16string_view path(p, n);
    size_t first = path.find(u'\\');
    if (first == std::u16string_view::npos) return false;
    size_t last = path.rfind(u'\\');
    if (last == first) return false;
    // The root name is everything before the first backslash.
    RootKey root = RootKeyFromName(p, first);
    if (root == RootKey::None) return false;
    keystore::Value v;
    // The key runs between the first and last backslash and the value name follows the last one.
    // For example, "HKCU\a\b\v" reads value "v" of key "a\b" under RootKey::CurrentUser, and
    // "HKCU\a\" asks for an empty value name.
    if (keystore::KeyStore::Default().ReadValue(root, path.substr(first + 1, last - first - 1), path.substr(last + 1),
                                                &v) != keystore::Status::Ok)
        return false;
    *data = std::move(v.data);
    *type = v.type;
    return true;
}

// ---- time ---------------------------------------------------------------------------------------

constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "Www Mmm dd hh:mm:ss yyyy" of the local time; empty when it cannot be converted.
std::string TimeText(time_t now) {
    struct tm tm;
    // The range checks keep tm_wday and tm_mon valid indexes into the name tables before they are
    // used.
    if (!localtime_r(&now, &tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11) return {};
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %d", kDayNames[tm.tm_wday],
                          kMonthNames[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 1900 + tm.tm_year);
    // The text is kept only when snprintf wrote it completely; an error or truncation gives an
    // empty string.
    return n > 0 && size_t(n) < sizeof buf ? std::string(buf, size_t(n)) : std::string();
}

// "mm/dd/yy" of the local date; empty when it cannot be converted.
std::string DateText(time_t now) {
    struct tm tm;
    if (!localtime_r(&now, &tm)) return {};
    // A year before 0 gives a negative remainder, which is printed without its sign.
    int yy = (1900 + tm.tm_year) % 100;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday, yy < 0 ? -yy : yy);
    return buf;
}

CStrA AsciiA(const std::string& s) {
    CStrA r;
    r.Assign(s.data(), int(s.size()));
    return r;
}

// The time and date texts hold only ASCII, which code page 1252 decodes unit for unit.
CStrW AsciiW(const std::string& s) { return FromAnsi(s.data(), s.size()); }

// ---- command lines ------------------------------------------------------------------------------

// Splits a command line as the original platform's parser does, giving the arguments as the started
// program sees them (quotes resolved).
std::vector<std::u16string> ParseCommandLine(const char16_t* p, size_t n) {
    std::vector<std::u16string> args;
    if (n == 0) return args;
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    size_t i = 0;
    // The program name: up to the closing quote when it begins with one, else up to the first blank.
    std::u16string arg;
    // In the program name a backslash is an ordinary unit and no escapes apply. For example, `"a
    // b\c" d` gives `a b\c` as the first argument and `d` as the second.
    if (p[0] == u'"') {
        for (i = 1; i < n && p[i] != u'"'; ++i) arg.push_back(p[i]);
        if (i < n) ++i;
    } else {
        for (; i < n && !blank(p[i]); ++i) arg.push_back(p[i]);
    }
    args.push_back(std::move(arg));
    for (;;) {
        while (i < n && blank(p[i])) ++i;
        if (i >= n) break;
        arg.clear();
        bool quoted = false;
        // While quoted is set, blanks belong to the argument. An opening quote that is never
        // closed makes the argument run to the end of the line.
        while (i < n && (quoted || !blank(p[i]))) {
            // A run of backslashes counts only in front of a quote. For example, `a\\\"b` has
            // three backslashes: one backslash is kept and the odd count makes the quote literal,
            // giving `a\"b`. With an even count the quote still toggles quoting.
            if (p[i] == u'\\') {
                size_t k = i;
                while (k < n && p[k] == u'\\') ++k;
                size_t count = k - i;
                if (k < n && p[k] == u'"') {
                    arg.append(count / 2, u'\\');
                    if (count % 2) {
                        arg.push_back(u'"');
                        i = k + 1;
                    } else {
                        i = k; // the quote is read next as a delimiter
                    }
                } else {
                    arg.append(count, u'\\');
                    i = k;
                }
            } else if (p[i] == u'"') {
                // For example, `"a""b"` gives `a"b`: the doubled quote inside quotes adds one
                // quote and the last one closes the quoting.
                if (quoted && i + 1 < n && p[i + 1] == u'"') { // "" inside quotes: a literal quote
                    arg.push_back(u'"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.push_back(p[i++]);
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

} // namespace

// ---- registry -----------------------------------------------------------------------------------

RootKey RootKeyFromNameW(const char16_t* name) {
    // The length comes from the zero terminator, through u16string_view.
    return name ? RootKeyFromName(name, std::u16string_view(name).size()) : RootKey::None;
}

RootKey RootKeyFromNameA(const char* name) { return name ? RootKeyFromName(name, std::strlen(name)) : RootKey::None; }

CStrW& ReadRegistryStringW(CStrW& result, const CStrW& path) {
    std::string data;
    keystore::ValueType type;
    // On failure the caller's result is returned untouched.
    if (!ReadRegistryData(path.GetBuffer(), size_t(path.GetLength()), &data, &type)) return result;
    // Whatever the type, the data is read as UTF-16 units; a final zero unit is the terminator. An odd
    // last byte is not read, and a value of fewer than two bytes gives an empty text.
    std::u16string units = keystore::DecodeString(data);
    result.Assign(units.data(), int(units.size()));
    return result;
}

CStrA& ReadRegistryStringA(CStrA& result, const CStrA& path) {
    // The byte path is widened from code page 1252 so the same parser reads it.
    CStrW wide = FromAnsi(path.GetBuffer(), size_t(path.GetLength()));
    std::string data;
    keystore::ValueType type;
    if (!ReadRegistryData(wide.GetBuffer(), size_t(wide.GetLength()), &data, &type)) return result;
    // String values are decoded as UTF-16 and narrowed to code page 1252; other types are taken
    // byte for byte.
    if (type == keystore::ValueType::String) { // strings arrive in the library code page
        std::u16string units = keystore::DecodeString(data);
        CStrW w;
        w.Assign(units.data(), int(units.size()));
        result = ToAnsi(w);
    } else { // other data as bytes, a final zero byte being the terminator
        if (!data.empty() && data.back() == '\0') data.pop_back();
        result.Assign(data.data(), int(data.size()));
    }
    return result;
}

CStr32& ReadRegistryString32(CStr32& result, const CStr32& path) {
    CStrW wide;
    // The result always comes from wide, so a failed read empties result here, unlike the UTF-16
    // member.
    ReadRegistryStringW(wide, CStrW::FromCodePoints(path));
    result = wide;
    return result;
}

// ---- environment, user, clock -------------------------------------------------------------------

namespace {

// The variable's bytes; null when it is unset or empty, or when the name holds '=' or is empty.
const char* EnvBytes(const char16_t* name) {
    // A null or empty name, or one holding '=', is rejected before getenv is asked.
    if (!name || !*name) return nullptr;
    std::u16string_view n(name);
    if (n.find(u'=') != std::u16string_view::npos) return nullptr;
    // getenv takes the name in UTF-8, the encoding FromUtf8 assumes for the value.
    const char* v = std::getenv(ToUtf8(name, n.size()).c_str());
    return v && *v ? v : nullptr;
}

} // namespace

CStrW& GetEnvVarW(CStrW& out, const char16_t* name) {
    out.Empty();
    // An unset variable and an empty one both leave out empty.
    if (const char* v = EnvBytes(name)) out = FromUtf8(v);
    return out;
}

CStrW& GetEnvPathW(CStrW& out, const char16_t* name) {
    out.Empty();
    if (const char* v = EnvBytes(name)) out = PathFromNameBytes(v, std::strlen(v));
    return out;
}

CStrA& GetEnvVarA(CStrA& out, const char* name) {
    CStrW w;
    // A null name stays null so GetEnvVarW rejects it. Otherwise it is widened from code page
    // 1252.
    GetEnvVarW(w, name ? FromAnsi(name, std::strlen(name)).GetBuffer() : nullptr);
    out = ToAnsi(w);
    return out;
}

CStr32& GetEnvVar32(CStr32& out, const char16_t* name) {
    CStrW w;
    out = GetEnvVarW(w, name);
    return out;
}

CStr32& GetEnvVar32(CStr32& out, const CStr32& name) { return GetEnvVar32(out, CStrW::FromCodePoints(name).GetBuffer()); }

CStr32& GetComputerNameString32(CStr32& out) { return GetEnvVar32(out, u"COMPUTERNAME"); }

CStrW& GetUserNameStringW(CStrW& out) {
    out.Empty();
    // sysconf returns -1 when it gives no limit. Any answer outside 1 to 1 MB falls back to 16 KB.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 && size < (1 << 20) ? size_t(size) : 16384);
    struct passwd pw, *found = nullptr;
    // ERANGE means the buffer was too small, so it doubles until it reaches 1 MB. Any other error,
    // or no entry for the user, leaves found null and out empty.
    while (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (found && found->pw_name) out = FromUtf8(found->pw_name);
    return out;
}

CStrA& GetUserNameStringA(CStrA& out) {
    CStrW w;
    out = ToAnsi(GetUserNameStringW(w));
    return out;
}

CStr32& GetUserNameString32(CStr32& out) {
    CStrW w;
    out = GetUserNameStringW(w);
    return out;
}

CStrW& GetTimeStringW(CStrW& out) { return GetTimeStringW(out, time(nullptr)); }
CStrW& GetTimeStringW(CStrW& out, time_t now) { return out = AsciiW(TimeText(now)); }
CStrA& GetTimeStringA(CStrA& out) { return GetTimeStringA(out, time(nullptr)); }
CStrA& GetTimeStringA(CStrA& out, time_t now) { return out = AsciiA(TimeText(now)); }
CStr32& GetTimeString32(CStr32& out) { return GetTimeString32(out, time(nullptr)); }
// The 32-bit string is assigned from the UTF-16 buffer of the ASCII text.
CStr32& GetTimeString32(CStr32& out, time_t now) { return out = AsciiW(TimeText(now)).GetBuffer(); }

CStrW& GetDateStringW(CStrW& out) { return GetDateStringW(out, time(nullptr)); }
CStrW& GetDateStringW(CStrW& out, time_t now) { return out = AsciiW(DateText(now)); }
CStrA& GetDateStringA(CStrA& out) { return GetDateStringA(out, time(nullptr)); }
CStrA& GetDateStringA(CStrA& out, time_t now) { return out = AsciiA(DateText(now)); }
CStr32& GetDateString32(CStr32& out) { return GetDateString32(out, time(nullptr)); }
CStr32& GetDateString32(CStr32& out, time_t now) { return out = AsciiW(DateText(now)).GetBuffer(); }

// ---- command lines ------------------------------------------------------------------------------

namespace {

// The 19 characters that make an argument need quotes.
bool NeedsQuotes(char16_t c) {
    // The double quote is not in the list because QuoteForCommandLine strips every double quote
    // before it tests.
    switch (c) {
    case u' ': case u'\t': case u'&': case u'(': case u')': case u'[': case u']': case u'{': case u'}':
    case u'^': case u'=': case u';': case u'!': case u'\'': case u'+': case u',': case u'`': case u'~':
    case u'\u00A0':
        return true;
    default:
        return false;
    }
}

} // namespace

// Returns 1 at the first unit that needs quotes, and 0 for an empty string.
template <> int CStrT<char16_t>::NeedsQuoting() const {
    for (int i = 0; i < GetLength(); ++i)
        if (NeedsQuotes(GetBuffer()[i])) return 1;
    return 0;
}

template <> CStrT<char16_t>& CStrT<char16_t>::QuoteForCommandLine() {
    // Every double quote is removed, so the result never needs escapes. An empty text becomes
    // `""`, and a text with a listed unit is wrapped whole. For example, `say "hi"` becomes `say
    // hi` and then `"say hi"`.
    std::u16string s;
    s.reserve(size_t(GetLength()) + 2);
    for (int i = 0; i < GetLength(); ++i)
        if (GetBuffer()[i] != u'"') s.push_back(GetBuffer()[i]);
    if (s.empty()) {
        s = u"\"\"";
    } else {
        // NeedsQuoting is a member, so the stripped text is tested through a temporary CStrW.
        CStrW probe;
        probe.Assign(s.data(), int(s.size()));
        if (probe.NeedsQuoting()) s = u"\"" + s + u"\"";
    }
    Assign(s.data(), int(s.size()));
    return *this;
}

CStrArrayW SplitCommandLine(const CStrW& line) {
    CStrArrayW out;
    // Each parsed argument is quoted again. For example, `"a b" c` gives `"a b"` and `c`, and an
    // argument that held quotes loses them.
    for (const std::u16string& a : ParseCommandLine(line.GetBuffer(), size_t(line.GetLength()))) {
        CStrW s;
        s.Assign(a.data(), int(a.size()));
        out.Add(s.QuoteForCommandLine());
    }
    return out;
}

void GetOwnArguments(CStrArrayW& out) {
    out.RemoveAll();
    // The file holds each argument followed by a zero byte, the program's path first.
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string bytes;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        // A read cut short by a signal is retried. Any other error ends the read with what has
        // arrived.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, size_t(n));
    }
    close(fd);
    size_t start = 0;
    // After the final zero byte start equals the size, so no extra empty argument is added.
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        CStrW arg = FromUtf8(bytes.data() + start, end - start);
        out.Add(arg.QuoteForCommandLine());
        start = end + 1;
    }
}

CStrArrayW& RemoveEmptyItems(CStrArrayW& a) {
    // Walking backwards keeps the indexes still to be visited from shifting when an element is
    // removed.
    for (int i = a.GetCount() - 1; i >= 0; --i)
        if (a.ElementAt(i)->IsEmpty()) a.RemoveAt(i);
    return a;
}

CStrW MakeCommandLine(const CStrW& program, const CStrW& arguments) {
    // The program without quotes; a relative path to an existing file is made absolute. A bare name is
    // left for the search along PATH (a file of that name in the current folder is not preferred).
    std::u16string p;
    for (int i = 0; i < program.GetLength(); ++i)
        if (program.GetBuffer()[i] != u'"') p.push_back(program.GetBuffer()[i]);
    CStrW line;
    line.Assign(p.data(), int(p.size()));
    // Only a program text containing '/' is checked on disk. A bare name is left for posix_spawnp
    // to search along PATH.
    if (p.find(u'/') != std::u16string::npos && FileExistsW(line.GetBuffer())) MakeFullPath(line);
    line.QuoteForCommandLine();

    CStrW a = arguments;
    // The arguments are compared unit by unit with the token. Units match when equal, or when they
    // are the same ASCII letter in either case.
    if (a.GetLength() == OwnArgumentsToken.GetLength()) {
        bool same = true;
        for (int i = 0; i < a.GetLength() && same; ++i) {
            char16_t c = a.GetBuffer()[i], t = OwnArgumentsToken.GetBuffer()[i];
            same = c == t || ((c | 0x20) == (t | 0x20) && (c | 0x20) >= u'a' && (c | 0x20) <= u'z');
        }
        if (same) {
            CStrArrayW own;
            GetOwnArguments(own);
            // Element 0 is the program's own path, which is not passed on.
            own.RemoveAt(0);
            a = RemoveEmptyItems(own).JoinLines();
        }
    }
    // Leading blanks are trimmed, and at the end CR and LF are trimmed as well as blanks.
    int begin = 0, end = a.GetLength();
    const char16_t* ab = a.GetBuffer();
    while (begin < end && (ab[begin] == u' ' || ab[begin] == u'\t')) ++begin;
    // The joined own arguments end in CR LF, which goes with the trailing blanks.
    while (end > begin && (ab[end - 1] == u' ' || ab[end - 1] == u'\t' || ab[end - 1] == u'\r' || ab[end - 1] == u'\n'))
        --end;

    line.Append(u' ');
    if (end > begin) line.Append(CStrW(ab, begin, end - begin));
    for (int i = 0; i < line.GetLength(); ++i) {
        char16_t c = line.GetBuffer()[i];
        // Inner CR, LF and zero units become spaces, which ParseCommandLine then treats as blanks.
        // For example, own arguments "a\r\nb\r\n" are trimmed to "a\r\nb" and then become "a  b".
        if (c == u'\r' || c == u'\n' || c == 0) line.SetAt(i, u' ');
    }
    return line;
}

int RunProgram(const CStrW& program, const CStrW& arguments) {
    CStrW line = MakeCommandLine(program, arguments);
    // The line is split by the same rules that SplitCommandLine uses.
    std::vector<std::u16string> parts = ParseCommandLine(line.GetBuffer(), size_t(line.GetLength()));
    std::vector<std::string> args;
    for (const auto& part : parts) args.push_back(ToUtf8(part.data(), part.size()));
    // Without a program name there is nothing to start, which is reported as ENOENT.
    if (args.empty() || args[0].empty()) return ENOENT;
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    // A file-action step closes every descriptor from 3 up in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3); // no descriptor but the standard three
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no blocked signals and every signal at its default action, whatever
    // mask and handlers this process has.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawnp searches PATH when argv[0] holds no slash.
    int err = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) return err == 1 ? EACCES : err; // 1 is the result for a running program

    // The child gets 100 ms. nanosleep is resumed with the time left whenever a signal interrupts
    // it.
    struct timespec wait = {0, 100 * 1000 * 1000};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
    int status;
    pid_t r;
    do r = waitpid(pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r != 0) return 0; // ended (and reaped), or already reaped elsewhere
    try {
        // A detached thread blocks in waitpid until the child ends, so the ended child is reaped.
        // The pid is captured by value.
        std::thread([pid] {
            int st;
            while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a thread the child is reaped by nobody until the program ends.
    }
    return 1;
}
