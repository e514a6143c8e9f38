#include "platform/keystore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <thread>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/scratch_folder.h"
#include "tests/store_faults.h"

using namespace keystore;

namespace {

constexpr RootKey HKCU = RootKey::CurrentUser;

class KeyStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = folder_.Path();
        ASSERT_FALSE(dir_.empty());
        setenv("QUILLON_REGISTRY_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { unsetenv("QUILLON_REGISTRY_DIR"); }
    std::string StoreFile() const { return dir_ + "/registry.dat"; }
    std::string ReadStoreFile() const {
        std::ifstream f(StoreFile(), std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void WriteStoreFile(const std::string& bytes) const {
        std::ofstream f(StoreFile(), std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        DIR* d = opendir(dir_.c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.')) names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
    ScratchFolder folder_;
    std::string dir_;
};

TEST_F(KeyStoreTest, DefaultFolderFollowsTheEnvironment) {
    auto saved = [](const char* name) {
        const char* v = getenv(name);
        return std::make_pair(v != nullptr, std::string(v ? v : ""));
    };
    const auto xdg = saved("XDG_CONFIG_HOME"), home = saved("HOME");
    EXPECT_EQ(KeyStore::DefaultFolder(), dir_);
    unsetenv("QUILLON_REGISTRY_DIR");
    setenv("XDG_CONFIG_HOME", "/xdg/conf", 1);
    EXPECT_EQ(KeyStore::DefaultFolder(), "/xdg/conf/varnholt-registry");
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "relative/conf", 1); // not absolute: ignored
    EXPECT_EQ(KeyStore::DefaultFolder(), "/home/someone/.config/varnholt-registry");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(KeyStore::DefaultFolder(), "/home/someone/.config/varnholt-registry");
    for (const auto& [name, value] : {std::make_pair("XDG_CONFIG_HOME", xdg), std::make_pair("HOME", home)}) {
        if (value.first)
            setenv(name, value.second.c_str(), 1);
        else
            unsetenv(name);
    }
}

TEST_F(KeyStoreTest, MissingStoreReadsAsEmpty) {
    KeyStore ks = KeyStore::Default();
    std::u16string s = u"kept";
    EXPECT_EQ(ks.ReadString(HKCU, u"Software\\X", u"Y", &s), Status::NotFound);
    EXPECT_EQ(s, u"kept");
    EXPECT_EQ(ks.KeyExists(HKCU, u""), Status::Ok);
    EXPECT_TRUE(FolderEntries().empty()); // reading creates nothing
}

TEST_F(KeyStoreTest, TypedValuesRoundTrip) {
    KeyStore ks = KeyStore::Default();
    const std::u16string key = u"Software\\Varnholt\\Quillon\\Settings";
    const std::u16string text = u"Gr\u00fc\u00dfe \U0001F600 \u4e2d";
    const std::string bytes("\x00\x01\xff\x7f", 4);
    ASSERT_EQ(ks.WriteString(HKCU, key, u"GridFontFace", text), Status::Ok);
    ASSERT_EQ(ks.WriteString(HKCU, key, u"Empty", u""), Status::Ok);
    ASSERT_EQ(ks.WriteDword(HKCU, key, u"Version", 0xFFFFFFFEu), Status::Ok);
    ASSERT_EQ(ks.WriteQword(HKCU, key, u"Big", 0x0123456789ABCDEFull), Status::Ok);
    ASSERT_EQ(ks.WriteBinary(HKCU, key, u"Blob", bytes), Status::Ok);
    ASSERT_EQ(ks.WriteString(HKCU, key, u"", u"default"), Status::Ok);

    KeyStore again(dir_); // a fresh object reads the file
    std::u16string s;
    uint32_t d = 0;
    uint64_t q = 0;
    std::string b;
    ASSERT_EQ(again.ReadString(HKCU, key, u"GridFontFace", &s), Status::Ok);
    EXPECT_EQ(s, text);
    ASSERT_EQ(again.ReadString(HKCU, key, u"Empty", &s), Status::Ok);
    EXPECT_EQ(s, u"");
    ASSERT_EQ(again.ReadDword(HKCU, key, u"Version", &d), Status::Ok);
    EXPECT_EQ(d, 0xFFFFFFFEu);
    ASSERT_EQ(again.ReadQword(HKCU, key, u"Big", &q), Status::Ok);
    EXPECT_EQ(q, 0x0123456789ABCDEFull);
    ASSERT_EQ(again.ReadBinary(HKCU, key, u"Blob", &b), Status::Ok);
    EXPECT_EQ(b, bytes);
    ASSERT_EQ(again.ReadString(HKCU, key, u"", &s), Status::Ok);
    EXPECT_EQ(s, u"default");

    // Stored forms: a string keeps its terminating unit, a DWORD is four bytes little-endian.
    Value v;
    ASSERT_EQ(again.ReadValue(HKCU, key, u"Empty", &v), Status::Ok);
    EXPECT_EQ(v.data, std::string(2, '\0'));
    ASSERT_EQ(again.ReadValue(HKCU, key, u"Version", &v), Status::Ok);
    EXPECT_EQ(v.data, std::string("\xFE\xFF\xFF\xFF", 4));

    // Reading with the wrong type is a miss, not a reinterpretation.
    EXPECT_EQ(again.ReadDword(HKCU, key, u"GridFontFace", &d), Status::NotFound);
    EXPECT_EQ(again.ReadString(HKCU, key, u"Version", &s), Status::NotFound);

    // Overwriting changes type and data in place.
    ASSERT_EQ(ks.WriteDword(HKCU, key, u"GridFontFace", 7), Status::Ok);
    ASSERT_EQ(ks.ReadDword(HKCU, key, u"GridFontFace", &d), Status::Ok);
    EXPECT_EQ(d, 7u);
}

TEST_F(KeyStoreTest, NamesIgnoreCaseAndKeepTheirCase) {
    KeyStore ks = KeyStore::Default();
    ASSERT_EQ(ks.WriteDword(HKCU, u"Software\\Varnholt", u"ScrollPages", 1), Status::Ok);
    uint32_t d = 0;
    EXPECT_EQ(ks.ReadDword(HKCU, u"SOFTWARE\\varnHOLT", u"scrollpages", &d), Status::Ok);
    EXPECT_EQ(d, 1u);
    // Beyond ASCII: the lower case of C.UTF-8.
    ASSERT_EQ(ks.WriteDword(HKCU, u"\u00C4rger\\\u0394", u"\u00C9t\u00C9", 2), Status::Ok);
    EXPECT_EQ(ks.ReadDword(HKCU, u"\u00E4RGER\\\u03B4", u"\u00E9T\u00E9", &d), Status::Ok);
    EXPECT_EQ(d, 2u);

    // A write under another case reuses the stored names.
    ASSERT_EQ(ks.WriteDword(HKCU, u"software\\VARNHOLT", u"SCROLLPAGES", 3), Status::Ok);
    std::vector<std::u16string> keys;
    ASSERT_EQ(ks.EnumSubkeys(HKCU, u"", &keys), Status::Ok);
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Software", u"\u00C4rger"}));
    ASSERT_EQ(ks.EnumSubkeys(HKCU, u"software", &keys), Status::Ok);
    EXPECT_EQ(keys, std::vector<std::u16string>{u"Varnholt"});
    std::vector<Value> values;
    ASSERT_EQ(ks.EnumValues(HKCU, u"Software\\Varnholt", &values), Status::Ok);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, u"ScrollPages");
    ASSERT_EQ(ks.ReadDword(HKCU, u"Software\\Varnholt", u"ScrollPages", &d), Status::Ok);
    EXPECT_EQ(d, 3u);
}

TEST_F(KeyStoreTest, DeleteValueAndKeyRecursively) {
    KeyStore ks = KeyStore::Default();
    const std::u16string base = u"Software\\Varnholt";
    ASSERT_EQ(ks.WriteDword(HKCU, base + u"\\Quillon\\Settings", u"A", 1), Status::Ok);
    ASSERT_EQ(ks.WriteDword(HKCU, base + u"\\Quillon\\Recent File List", u"File1", 1), Status::Ok);
    ASSERT_EQ(ks.WriteDword(HKCU, base + u"\\Quillon", u"B", 1), Status::Ok);
    ASSERT_EQ(ks.WriteString(HKCU, base + u"\\Tarnwick", u"RecodeType", u"1"), Status::Ok);

    EXPECT_EQ(ks.DeleteValue(HKCU, base + u"\\QUILLON", u"b"), Status::Ok);
    EXPECT_EQ(ks.DeleteValue(HKCU, base + u"\\Quillon", u"B"), Status::NotFound);
    EXPECT_EQ(ks.KeyExists(HKCU, base + u"\\Quillon"), Status::Ok); // the key stays

    EXPECT_EQ(ks.DeleteKey(HKCU, base + u"\\quillon"), Status::Ok);
    EXPECT_EQ(ks.KeyExists(HKCU, base + u"\\Quillon"), Status::NotFound);
    EXPECT_EQ(ks.KeyExists(HKCU, base + u"\\Quillon\\Settings"), Status::NotFound);
    EXPECT_EQ(ks.DeleteKey(HKCU, base + u"\\Quillon"), Status::NotFound);
    std::u16string s;
    EXPECT_EQ(ks.ReadString(HKCU, base + u"\\Tarnwick", u"RecodeType", &s), Status::Ok); // the sibling stays
    EXPECT_EQ(ks.DeleteKey(HKCU, u""), Status::Invalid);                                 // never the root
}

TEST_F(KeyStoreTest, OtherRootsReadAsEmptyAndRefuseWrites) {
    KeyStore ks = KeyStore::Default();
    ASSERT_EQ(ks.WriteDword(HKCU, u"Software", u"A", 1), Status::Ok);
    for (RootKey r : {RootKey::ClassesRoot, RootKey::LocalMachine, RootKey::Users, RootKey::PerformanceData,
                      RootKey::DynData, RootKey::CurrentConfig}) {
        uint32_t d;
        std::vector<std::u16string> keys{u"x"};
        EXPECT_EQ(ks.KeyExists(r, u""), Status::Ok);
        EXPECT_EQ(ks.EnumSubkeys(r, u"", &keys), Status::Ok);
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(ks.ReadDword(r, u"Software", u"A", &d), Status::NotFound);
        EXPECT_EQ(ks.WriteDword(r, u"Software", u"A", 2), Status::ReadOnlyRoot);
        EXPECT_EQ(ks.DeleteKey(r, u"Software"), Status::ReadOnlyRoot);
    }
    EXPECT_EQ(ks.WriteDword(RootKey::None, u"Software", u"A", 2), Status::Invalid);
}

TEST_F(KeyStoreTest, HostileNamesStayInsideTheStore) {
    KeyStore ks = KeyStore::Default();
    const std::u16string names[] = {u"..", u"../../etc", u"a/b", u"/abs", u".", u"\u0000nul", u"*?<>|\"",
                                    std::u16string(1000, u'x')};
    for (const auto& n : names) {
        ASSERT_EQ(ks.WriteString(HKCU, n, n, n), Status::Ok);
        std::u16string s;
        ASSERT_EQ(ks.ReadString(HKCU, n, n, &s), Status::Ok);
        EXPECT_EQ(s, n);
    }
    // A backslash separates keys inside the store; in a value name it is just a character.
    ASSERT_EQ(ks.WriteDword(HKCU, u"..\\..\\..", u"..\\x", 5), Status::Ok);
    uint32_t d;
    EXPECT_EQ(ks.ReadDword(HKCU, u"..\\..\\..", u"..\\x", &d), Status::Ok);
    EXPECT_EQ(ks.KeyExists(HKCU, u"..\\.."), Status::Ok);
    // The folder holds the store and its lock file only; nothing was made outside it.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"registry.dat", "registry.lock"}));
    // Too long or too deep paths are refused without a change.
    EXPECT_EQ(ks.WriteDword(HKCU, std::u16string(kMaxNameUnits + 1, u'k'), u"v", 1), Status::Invalid);
    std::u16string deep;
    for (size_t i = 0; i <= kMaxDepth; ++i) deep += u"k\\";
    EXPECT_EQ(ks.WriteDword(HKCU, deep, u"v", 1), Status::Invalid);
}

TEST_F(KeyStoreTest, CorruptStoreIsRefusedAndKept) {
    KeyStore ks = KeyStore::Default();
    ASSERT_EQ(ks.WriteString(HKCU, u"Software\\Varnholt", u"Name", u"value"), Status::Ok);
    const std::string good = ReadStoreFile();
    std::vector<std::string> bad = {
        "", "garbage", good.substr(0, good.size() - 1), good.substr(0, good.size() / 2), good + "x",
    };
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x20;
    bad.push_back(flipped);
    // The refused change is told once, after the lock is released.
    int told = 0;
    ks.SetFailureNotice([&](Status status, const std::string&) {
        EXPECT_EQ(status, Status::Corrupt);
        const int fd = open((dir_ + "/registry.lock").c_str(), O_RDWR);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        close(fd);
        ++told;
    });
    for (const std::string& bytes : bad) {
        WriteStoreFile(bytes);
        std::u16string s;
        EXPECT_EQ(ks.ReadString(HKCU, u"Software\\Varnholt", u"Name", &s), Status::Corrupt);
        EXPECT_EQ(ks.WriteDword(HKCU, u"Software", u"x", 1), Status::Corrupt);
        EXPECT_EQ(ReadStoreFile(), bytes); // never overwritten
    }
    EXPECT_EQ(told, int(bad.size()));
}

// A store file that is no regular file is refused at once, never waited on, and never replaced.
TEST_F(KeyStoreTest, NamedPipeAsStoreIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(StoreFile().c_str(), 0600), 0);
    KeyStore ks = KeyStore::Default();
    auto reads = std::async(std::launch::async, [&] {
        std::u16string s;
        return ks.ReadString(HKCU, u"Software", u"Name", &s);
    });
    // Minutes: only a store that waits for a writer takes that long, however busy the machine.
    if (reads.wait_for(std::chrono::minutes(2)) == std::future_status::timeout) {
        ADD_FAILURE() << "the store waits for a writer";
        close(open(StoreFile().c_str(), O_WRONLY | O_NONBLOCK)); // lets the reader go
    }
    EXPECT_EQ(reads.get(), Status::IoError);
    struct stat st;
    ASSERT_EQ(lstat(StoreFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(KeyStoreTree, ParserRefusesAbsurdCountsAndDuplicates) {
    Tree t;
    t.Create(u"A\\B");
    t.Root().SetValue(u"v", ValueType::Dword, EncodeDword(1));
    std::string good = t.Serialize();
    Tree back;
    ASSERT_TRUE(back.Parse(good));
    ASSERT_NE(back.Find(u"a\\b"), nullptr);

    // Re-sign a body so that only its structure is wrong.
    auto sign = [](std::string body) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (unsigned char c : body) h = (h ^ c) * 0x100000001b3ull;
        for (int i = 0; i < 8; ++i) body.push_back(char(h >> (8 * i)));
        return body;
    };
    std::string body = good.substr(0, good.size() - 8);
    ASSERT_TRUE(back.Parse(sign(body)));
    std::string huge = body;
    huge[12] = '\xFF', huge[13] = '\xFF', huge[14] = '\xFF', huge[15] = '\x7F'; // root value count
    EXPECT_FALSE(back.Parse(sign(huge)));
    EXPECT_EQ(back.Root().Values().size(), 0u);

    // Two value names that differ only in case.
    Tree dup;
    dup.Root().SetValue(u"Name", ValueType::Dword, EncodeDword(1));
    dup.Root().SetValue(u"Nbme", ValueType::Dword, EncodeDword(2));
    std::string d = dup.Serialize();
    size_t at = d.find(std::string("N\0b\0m\0e\0", 8));
    ASSERT_NE(at, std::string::npos);
    d.replace(at, 8, std::string("N\0A\0M\0E\0", 8));
    EXPECT_FALSE(back.Parse(sign(d.substr(0, d.size() - 8))));
}

TEST_F(KeyStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kProcesses = 4, kWrites = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            KeyStore ks(dir_);
            int failures = 0;
            for (int i = 0; i < kWrites; ++i) {
                std::u16string name = u"p" + std::u16string(1, char16_t(u'0' + p)) + u"_" +
                                      std::u16string(1, char16_t(u'A' + i % 26)) +
                                      std::u16string(1, char16_t(u'a' + i / 26));
                if (ks.WriteDword(HKCU, u"Software\\Shared", name, uint32_t(p * 1000 + i)) != Status::Ok)
                    ++failures;
            }
            _exit(failures ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<Value> values;
    ASSERT_EQ(KeyStore(dir_).EnumValues(HKCU, u"Software\\Shared", &values), Status::Ok);
    EXPECT_EQ(values.size(), size_t(kProcesses * kWrites));
    // No temporary file is left behind.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"registry.dat", "registry.lock"}));
}

// A store that cannot be read is moved aside whole, to a free name, with the reason it was refused; the next
// change writes a fresh store.
TEST_F(KeyStoreTest, DamagedStoreIsSetAsideToAFreeName) {
    KeyStore ks = KeyStore::Default();
    ASSERT_EQ(ks.WriteString(HKCU, u"Software\\Varnholt", u"Name", u"value"), Status::Ok);
    const std::string good = ReadStoreFile();
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x01;
    const struct {
        std::string bytes; // "/" for a folder in the store's place
        Status status;
        std::string reason;
    } cases[] = {
        {"", Status::Corrupt, "the file is empty"},
        {"garbage garbage garbage", Status::Corrupt, "it is not a settings store"},
        {good.substr(0, good.size() - 3), Status::Corrupt, "its contents are damaged"},
        {flipped, Status::Corrupt, "its contents are damaged"},
        {"/", Status::IoError, "Is a directory"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        if (c.bytes == "/") {
            ASSERT_EQ(unlink(StoreFile().c_str()), 0);
            ASSERT_EQ(mkdir(StoreFile().c_str(), 0700), 0);
            folder_.Write("registry.dat/inside", "kept");
        } else {
            WriteStoreFile(c.bytes);
        }
        Tree tree;
        std::string reason;
        EXPECT_EQ(ks.Load(&tree, &reason), c.status);
        EXPECT_EQ(reason, c.reason);
        std::string kept, why;
        ASSERT_EQ(ks.SetAside(&kept, &why), Status::Ok) << why;
        const std::string expected = StoreFile() + ".damaged" + (n ? "." + std::to_string(n + 1) : "");
        EXPECT_EQ(kept, expected);
        if (c.bytes == "/") {
            std::ifstream in(kept + "/inside");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
        } else {
            std::ifstream in(kept, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
        }
        EXPECT_EQ(ks.WriteDword(HKCU, u"Software", u"x", 1), Status::Ok);
        ++n;
    }
    // A readable store stays where it is.
    std::string kept, why;
    EXPECT_EQ(ks.SetAside(&kept, &why), Status::Ok);
    EXPECT_EQ(kept, "");
    uint32_t x = 0;
    EXPECT_EQ(ks.ReadDword(HKCU, u"Software", u"x", &x), Status::Ok);
}

// For a user who may not read the store it is refused with the reason and moved aside; in a folder the user may
// not change it stays, and the change says why.
TEST_F(KeyStoreTest, UnreadableStoreAndReadOnlyFolderAsAnotherUser) {
    WriteStoreFile("whatever");
    ASSERT_EQ(chmod(StoreFile().c_str(), 0), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    EXPECT_TRUE(AsNobody([&] {
        KeyStore ks(dir_);
        Tree tree;
        std::string reason, kept, why;
        return ks.Load(&tree, &reason) == Status::IoError && reason == "Permission denied" &&
               ks.SetAside(&kept, &why) == Status::Ok && kept == StoreFile() + ".damaged" &&
               ks.WriteDword(HKCU, u"Software", u"x", 1) == Status::Ok;
    }));

    ASSERT_EQ(rename(StoreFile().c_str(), (StoreFile() + ".old").c_str()), 0);
    WriteStoreFile("damaged");
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    EXPECT_TRUE(AsNobody([&] {
        KeyStore ks(dir_);
        std::string kept, why, reason;
        return ks.SetAside(&kept, &why) == Status::IoError && why == "Permission denied" && kept.empty() &&
               ks.Modify([](Tree&) { return Status::Ok; }, &reason) == Status::Corrupt &&
               reason == "it is not a settings store";
    }));
    chmod(dir_.c_str(), 0700);
    EXPECT_EQ(ReadStoreFile(), "damaged");

    // A readable store in that folder: the change fails with the reason of the write.
    ASSERT_EQ(unlink(StoreFile().c_str()), 0);
    ASSERT_EQ(KeyStore(dir_).WriteDword(HKCU, u"Software", u"x", 1), Status::Ok);
    ASSERT_EQ(chmod(StoreFile().c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    EXPECT_TRUE(AsNobody([&] {
        std::string reason;
        return KeyStore(dir_).Modify([](Tree&) { return Status::Ok; }, &reason) == Status::IoError &&
               reason == "Permission denied";
    }));
    chmod(dir_.c_str(), 0700);
}

// A change waits for a lock that another process holds, then gives up with the reason and tells it once; the
// changes right after it do not wait again; once the lock is free the change is made. "Right after" is within the
// lock wait of the answer: a change that a busy machine held back longer may wait again, and then it ends a whole
// wait after that at the earliest, which is what is checked when it does.
TEST_F(KeyStoreTest, HeldLockIsWaitedOnForALimitedTime) {
    EXPECT_EQ(kLockWait, std::chrono::seconds(5));
    KeyStore ks(dir_);
    ASSERT_EQ(ks.WriteDword(HKCU, u"Software", u"x", 1), Status::Ok);
    std::vector<std::pair<Status, std::string>> notices;
    std::chrono::steady_clock::time_point answered;
    ks.SetFailureNotice([&](Status s, const std::string& why) {
        notices.push_back({s, why});
        answered = std::chrono::steady_clock::now();
    });
    const auto wait = std::chrono::milliseconds(400);
    ks.SetLockWait(wait);
    LockHolder holder(dir_);
    ASSERT_TRUE(holder.Held());

    auto timed = [&](uint32_t value, Status expected) {
        const auto start = std::chrono::steady_clock::now();
        std::string reason;
        EXPECT_EQ(ks.Modify(
                      [&](Tree& t) {
                          t.Create(u"Software")->SetValue(u"x", ValueType::Dword, EncodeDword(value));
                          return Status::Ok;
                      },
                      &reason),
                  expected);
        if (expected == Status::Locked) {
            EXPECT_EQ(reason, "another program kept it locked for 400 milliseconds");
        }
        return std::chrono::steady_clock::now() - start;
    };
    EXPECT_GE(timed(2, Status::Locked), wait);
    EXPECT_EQ(ks.LockWaits(), 1);
    timed(3, Status::Locked);
    const int waits = ks.LockWaits();
    if (waits != 1) {
        EXPECT_GE(std::chrono::steady_clock::now() - answered, 2 * wait) << "a second wait right after the answer";
    }
    ASSERT_EQ(notices.size(), size_t(waits)); // a vain wait is told, a change that does not wait is not
    EXPECT_EQ(notices[0].first, Status::Locked);
    EXPECT_EQ(notices[0].second, "another program kept it locked for 400 milliseconds");

    holder.Release();
    timed(4, Status::Ok);
    EXPECT_EQ(ks.LockWaits(), waits);
    uint32_t x = 0;
    EXPECT_EQ(ks.ReadDword(HKCU, u"Software", u"x", &x), Status::Ok);
    EXPECT_EQ(x, 4u);
    EXPECT_EQ(notices.size(), size_t(waits));
}

// The user may take longer to read the notice than the lock wait lasts: the change right after the answer does
// not wait again (within the lock wait of the answer; one that a busy machine held back longer may wait, and ends a
// whole wait after that at the earliest). In a batch (an exit, with questions between its changes) the lock is
// waited on once however long the batch takes, and told once; the next batch waits again.
TEST_F(KeyStoreTest, HeldLockIsWaitedOnOncePerBatch) {
    KeyStore ks(dir_);
    ASSERT_EQ(ks.WriteDword(HKCU, u"Software", u"x", 1), Status::Ok);
    const auto wait = std::chrono::milliseconds(300), reading = wait + std::chrono::milliseconds(100);
    int notices = 0;
    std::chrono::steady_clock::time_point answered;
    ks.SetFailureNotice([&](Status, const std::string&) {
        ++notices;
        std::this_thread::sleep_for(reading); // the user reads the box
        answered = std::chrono::steady_clock::now();
    });
    ks.SetLockWait(wait);
    LockHolder holder(dir_);
    ASSERT_TRUE(holder.Held());
    // Whether a change waited for the lock; one that waits does so for the whole wait.
    const auto changeWaited = [&] {
        const int before = ks.LockWaits();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ks.Modify([](Tree&) { return Status::Ok; }), Status::Locked);
        const bool waited = ks.LockWaits() > before;
        if (waited) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, wait);
        }
        return waited;
    };

    EXPECT_TRUE(changeWaited());
    EXPECT_EQ(notices, 1);
    // Right after the answer: no wait, no notice.
    const bool again = changeWaited();
    if (again) {
        EXPECT_GE(std::chrono::steady_clock::now() - answered, 2 * wait) << "a wait right after the answer";
    }
    EXPECT_EQ(notices, again ? 2 : 1); // a vain wait is told, a change that does not wait is not
    const int told = notices;

    std::this_thread::sleep_for(reading);
    {
        KeyStore::Batch batch(ks);
        EXPECT_TRUE(changeWaited());
        EXPECT_EQ(notices, told + 1);
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(reading); // a question between the changes
            KeyStore::Batch inner(ks);
            EXPECT_FALSE(changeWaited());
        }
        EXPECT_EQ(notices, told + 1);
    }
    std::this_thread::sleep_for(reading);
    KeyStore::Batch next(ks);
    EXPECT_TRUE(changeWaited());
    EXPECT_EQ(notices, told + 2);
}

// A writer killed in the middle of its write (here by the file-size limit) leaves the store as it was.
TEST_F(KeyStoreTest, AWriterKilledMidWriteLeavesTheStoreWhole) {
    KeyStore ks(dir_);
    ASSERT_EQ(ks.WriteString(HKCU, u"Software", u"Name", u"before"), Status::Ok);
    const std::string before = ReadStoreFile();
    const auto Entries = [this] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> entriesBefore = Entries();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit none{0, 0}, small{4096, 4096};
        setrlimit(RLIMIT_CORE, &none);
        setrlimit(RLIMIT_FSIZE, &small);
        KeyStore(dir_).WriteBinary(HKCU, u"Software", u"Big", std::string(1 << 20, 'x'));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(ReadStoreFile(), before);
    std::u16string name;
    EXPECT_EQ(ks.ReadString(HKCU, u"Software", u"Name", &name), Status::Ok);
    EXPECT_EQ(name, u"before");
    // Where the file system takes unnamed temporary files, the killed write left nothing beside the store.
    const int probe = open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe >= 0) {
        close(probe);
        EXPECT_EQ(Entries(), entriesBefore);
    }
}

} // namespace

