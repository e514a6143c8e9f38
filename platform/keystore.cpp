/*
 * Implements a settings store that keeps a whole tree of named keys and typed values in one
 * checksummed little-endian file. Key and Tree hold the tree in memory with case-insensitive name
 * lookup, and TreeCodec and Reader turn it into and out of the file form. Every KeyStore read
 * loads a fresh snapshot without a lock. Every change goes through Modify, which takes an
 * exclusive flock on the lock file, loads the tree, applies the change and replaces the file
 * whole. Acquire shares the mutable fields noWaitUntil_ and batchGaveUp_ with Modify and Batch, so
 * that after one wait for the lock ends in vain, the changes that follow give up at once.
 */
#include "platform/keystore.h"

#include "platform/replacefile.h"
#include "platform/unitcase.h"

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace keystore {

namespace {

// The first four bytes of every store file; Parse and DamageReason both test them before anything
// else.
constexpr char kMagic[4] = {'V', 'R', 'K', 'S'};
// Parse refuses any other version, so a change to the record layout needs a new number here.
constexpr uint32_t kVersion = 1;
constexpr const char* kStoreName = "registry.dat";
constexpr const char* kLockName = "registry.lock";

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    // Two units match when they are equal or when the fold table maps both to the same unit. The
    // table is indexed by the full 16-bit unit, so it needs an entry for every value.
    const char16_t* lower = platform::LowerUnits();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && lower[a[i]] != lower[b[i]]) return false;
    return true;
}

// ---- store file form -------------------------------------------------------------------------
// "VRKS", u32 version, the root key record, u64 FNV-1a of all bytes before it.
// key record: u32 name units, name (UTF-16LE), u32 value count, values, u32 subkey count, subkeys.
// value: u32 name units, name, u32 type, u32 data bytes, data.

void PutU32(std::string& out, uint32_t v) {
    // Little-endian: for 0x11223344 the bytes appended are 44 33 22 11, the order Reader::U32
    // reads back.
    char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(b, 4);
}

void PutName(std::string& out, std::u16string_view name) {
    // The count is in UTF-16 units, not bytes; each unit then follows, low byte first.
    PutU32(out, static_cast<uint32_t>(name.size()));
    for (char16_t c : name) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
    }
}

uint64_t Fnv1a(std::string_view bytes) {
    // The FNV-1a 64-bit offset basis and prime; each byte is XORed in before the multiply.
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Only the four ValueType members pass, so Parse rejects a record with any other type number and
// WriteValue refuses one.
bool IsValidType(uint32_t t) {
    return t == uint32_t(ValueType::String) || t == uint32_t(ValueType::Binary) || t == uint32_t(ValueType::Dword) ||
           t == uint32_t(ValueType::Qword);
}

// Reads the file form front to back from a view. Each method checks the bytes left before touching
// them and returns false on a short buffer; callers abandon the parse at the first false.
class Reader {
  public:
    explicit Reader(std::string_view b) : b_(b) {}
    size_t Left() const { return b_.size() - pos_; }
    bool U32(uint32_t* v) {
        if (Left() < 4) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(b_.data() + pos_);
        *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        pos_ += 4;
        return true;
    }
    bool Name(std::u16string* name) {
        uint32_t n;
        // Writing Left() / 2 < n rather than Left() < 2 * n keeps the test from overflowing. n is
        // also bounded by kMaxNameUnits before resize allocates.
        if (!U32(&n) || n > kMaxNameUnits || Left() / 2 < n) return false;
        name->resize(n);
        const auto* p = reinterpret_cast<const unsigned char*>(b_.data() + pos_);
        for (uint32_t i = 0; i < n; ++i) (*name)[i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
        pos_ += 2 * size_t(n);
        return true;
    }
    bool Bytes(uint32_t n, std::string* out) {
        if (Left() < n) return false;
        out->assign(b_.data() + pos_, n);
        pos_ += n;
        return true;
    }

  private:
    std::string_view b_;
    size_t pos_ = 0;
};

// Sorted folded names; true when two of them are equal.
bool HasDuplicates(std::vector<std::u16string>& folded) {
    // Sorting puts equal folded names next to each other, so one adjacent_find finds any
    // duplicate; the caller's vector is reordered in place.
    std::sort(folded.begin(), folded.end());
    return std::adjacent_find(folded.begin(), folded.end()) != folded.end();
}

int OpenNoIntr(const char* path, int flags, mode_t mode = 0) {
    int fd;
    // Retries an open interrupted by a signal; any other failure returns -1 with errno kept for
    // the caller.
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Creates the folder and its missing parents (mode 0700).
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return false;
    // Calls mkdir on each prefix ending before a '/' and then on the whole path: for "/a/b" that
    // is "/a", then "/a/b". Starting at 1 skips the empty prefix of an absolute path. EEXIST is
    // accepted because a prefix may already exist, even as a file, which the stat below catches.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/') continue;
        std::string part = folder.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return false;
    // Set before returning so that a caller reporting SystemReason(errno) on false gets ENOTDIR
    // when the path exists but is not a folder.
    errno = ENOTDIR;
    return S_ISDIR(st.st_mode);
}

std::string SystemReason(int error) {
    char buffer[256];
    // The GNU form of strerror_r returns a pointer that may point to a static string rather than
    // into buffer; the std::string is built from that pointer either way.
    return strerror_r(error, buffer, sizeof buffer);
}

// Replaces path by bytes atomically; the store is the user's alone. 0, or the error of the failed step.
int ReplaceFile(const std::string& path, std::string_view bytes) {
    // Cleared first so that a failing step that sets no error number is still reported, as EIO.
    errno = 0;
    platform::ReplacementFile out(path);
    if (out.Write(bytes.data(), bytes.size()) && out.Commit(0600)) return 0;
    return errno ? errno : EIO;
}

// Renames from to to unless to exists; the error of the rename, EEXIST when to exists.
int RenameNoReplace(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the existence check and the rename one step; EEXIST then comes
    // straight from the kernel.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: the lock keeps the programs of the tool set out meanwhile.
    struct stat st;
    // lstat rather than stat, so a dangling symbolic link in to's place still counts as taken.
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void SyncFolder(const std::string& folder) {
    // An fsync on the folder makes a rename inside it durable; failures to open or sync are
    // ignored.
    int fd = OpenNoIntr(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Why a store file of these bytes does not parse.
std::string DamageReason(std::string_view bytes) {
    // The same first test as Parse: a short file or a wrong magic reads as a foreign file, and
    // anything else that fails Parse reads as damage.
    if (bytes.size() < 16 || std::memcmp(bytes.data(), kMagic, 4) != 0) return "it is not a settings store";
    return "its contents are damaged";
}

std::string LockReason(std::chrono::milliseconds wait) {
    // Whole seconds are told in seconds: 5000 ms gives "5 seconds", while 1500 ms gives "1500
    // milliseconds".
    const auto ms = wait.count();
    return "another program kept it locked for " +
           (ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " milliseconds");
}

} // namespace

// ---- names -------------------------------------------------------------------------------------

char16_t FoldUnit(char16_t c) { return platform::LowerUnits()[c]; }

// Folds every unit through the same table as SameName, so two names match under SameName exactly
// when their folded forms are equal; ReadBody's duplicate check relies on this.
std::u16string FoldName(std::u16string_view name) {
    std::u16string out(name);
    const char16_t* lower = platform::LowerUnits();
    for (char16_t& c : out) c = lower[c];
    return out;
}

bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>* names) {
    names->clear();
    size_t start = 0;
    // start may equal the size after a trailing separator; the <= still takes the last name, and
    // end > start drops empty names, so "\A\\B\" yields A and B.
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) {
            // The depth test runs before the push, so at most kMaxDepth names are accepted and a
            // path with one more fails.
            if (end - start > kMaxNameUnits || names->size() == kMaxDepth) return false;
            names->push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return true;
}

std::string EncodeString(std::u16string_view s) {
    std::string out;
    // Two bytes per unit, plus the two-byte zero terminator that DecodeString strips again.
    out.reserve(2 * s.size() + 2);
    for (char16_t c : s) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
    }
    out.append(2, '\0');
    return out;
}

std::string EncodeDword(uint32_t v) {
    std::string out;
    PutU32(out, v);
    return out;
}

std::string EncodeQword(uint64_t v) {
    std::string out;
    // Low half first, so the eight bytes are little-endian, as LittleEndian in the typed reads
    // expects.
    PutU32(out, uint32_t(v));
    PutU32(out, uint32_t(v >> 32));
    return out;
}

std::u16string DecodeString(std::string_view data) {
    // The division drops an odd final byte. Only one trailing zero unit is removed, so a value
    // stored without a terminator decodes whole.
    size_t n = data.size() / 2;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::u16string out(n, u'\0');
    for (size_t i = 0; i < n; ++i) out[i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
    if (!out.empty() && out.back() == 0) out.pop_back();
    return out;
}

// ---- Key ---------------------------------------------------------------------------------------

const Value* Key::FindValue(std::u16string_view name) const {
    // Linear search with case-insensitive comparison; SetValue and ReadBody keep at most one value
    // per folded name, so the first match is the only one.
    for (const Value& v : values_)
        if (SameName(v.name, name)) return &v;
    return nullptr;
}

Key* Key::FindSubkey(std::u16string_view name) {
    for (auto& k : subkeys_)
        if (SameName(k->name_, name)) return k.get();
    return nullptr;
}

const Key* Key::FindSubkey(std::u16string_view name) const { return const_cast<Key*>(this)->FindSubkey(name); }

void Key::SetValue(std::u16string_view name, ValueType type, std::string data) {
    for (Value& v : values_) {
        // A match updates type and data in place and leaves v.name as it was, so the first
        // spelling of a name is the one kept.
        if (SameName(v.name, name)) {
            v.type = type;
            v.data = std::move(data);
            return;
        }
    }
    // New values go at the end, so enumeration returns them in insertion order.
    values_.push_back(Value{std::u16string(name), type, std::move(data)});
}

bool Key::DeleteValue(std::u16string_view name) {
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        if (SameName(it->name, name)) {
            values_.erase(it);
            return true;
        }
    }
    return false;
}

Key& Key::AddSubkey(std::u16string_view name) {
    // A case-insensitive match is returned instead of adding a second key, so Tree::Create can
    // walk through keys that already exist.
    if (Key* k = FindSubkey(name)) return *k;
    subkeys_.push_back(std::make_unique<Key>(std::u16string(name)));
    return *subkeys_.back();
}

bool Key::DeleteSubkey(std::u16string_view name) {
    for (auto it = subkeys_.begin(); it != subkeys_.end(); ++it) {
        if (SameName((*it)->name_, name)) {
            // Erasing the unique_ptr destroys the whole subtree below it.
            subkeys_.erase(it);
            return true;
        }
    }
    return false;
}

void Key::Clear() {
    values_.clear();
    subkeys_.clear();
}

// ---- Tree --------------------------------------------------------------------------------------

Key* Tree::Find(std::u16string_view path) { return const_cast<Key*>(std::as_const(*this).Find(path)); }

const Key* Tree::Find(std::u16string_view path) const {
    std::vector<std::u16string_view> names;
    // An invalid path finds nothing; an empty path, or one made only of separators, returns the
    // root.
    if (!SplitKeyPath(path, &names)) return nullptr;
    const Key* k = &root_;
    for (auto name : names)
        if (!(k = k->FindSubkey(name))) return nullptr;
    return k;
}

Key* Tree::Create(std::u16string_view path) {
    std::vector<std::u16string_view> names;
    if (!SplitKeyPath(path, &names)) return nullptr;
    Key* k = &root_;
    // AddSubkey returns keys that already exist, so only the missing tail of the path is created.
    for (auto name : names) k = &k->AddSubkey(name);
    return k;
}

// Reads and writes the store file's key records; appends without the name lookups of the
// public setters, and checks for duplicate names once per key.
class TreeCodec {
  public:
    // Writes the layout described above: the name, the values in stored order, the subkey count,
    // then each subkey recursively. Parse limits the depth to kMaxDepth, and so does SplitKeyPath
    // for keys made through paths.
    static void Write(const Key& k, std::string& out) {
        PutName(out, k.name_);
        PutU32(out, uint32_t(k.values_.size()));
        for (const Value& v : k.values_) {
            PutName(out, v.name);
            PutU32(out, uint32_t(v.type));
            PutU32(out, uint32_t(v.data.size()));
            out += v.data;
        }
        PutU32(out, uint32_t(k.subkeys_.size()));
        for (const auto& sub : k.subkeys_) Write(*sub, out);
    }

    // The smallest records: a value or a key with an empty name and nothing in it.
    static constexpr size_t kMinValueBytes = 12;
    static constexpr size_t kMinKeyBytes = 12;

    // Reads the part of a key record after its name, which the caller has already read and
    // checked. depth is the number of keys above k, 0 for the root.
    static bool ReadBody(Reader& r, Key& k, size_t depth) {
        uint32_t nValues;
        // A count is refused when even minimal records could not fit in the bytes left: with 100
        // bytes left at most 8 values fit. This keeps a forged count from reserving huge vectors.
        if (!r.U32(&nValues) || nValues > r.Left() / kMinValueBytes) return false;
        std::vector<std::u16string> folded;
        folded.reserve(nValues);
        k.values_.reserve(nValues);
        for (uint32_t i = 0; i < nValues; ++i) {
            Value v;
            uint32_t type, size;
            // Name, type, size and data are checked in that order; the first failure abandons the
            // whole parse, and Parse then clears the partly built tree.
            if (!r.Name(&v.name) || !r.U32(&type) || !IsValidType(type) || !r.U32(&size) || size > kMaxDataBytes ||
                !r.Bytes(size, &v.data))
                return false;
            v.type = ValueType(type);
            folded.push_back(FoldName(v.name));
            k.values_.push_back(std::move(v));
        }
        // Value names must be unique after folding, the same rule SetValue keeps.
        if (HasDuplicates(folded)) return false;

        uint32_t nKeys;
        // The root has depth 0, so a key at depth kMaxDepth may exist but may have no children:
        // the same limit SplitKeyPath puts on paths.
        if (!r.U32(&nKeys) || nKeys > r.Left() / kMinKeyBytes || (nKeys > 0 && depth >= kMaxDepth)) return false;
        folded.clear();
        folded.reserve(nKeys);
        k.subkeys_.reserve(nKeys);
        for (uint32_t i = 0; i < nKeys; ++i) {
            auto sub = std::make_unique<Key>();
            // Only the root has an empty name; an empty subkey name could never be reached through
            // a path, because SplitKeyPath skips empty names.
            if (!r.Name(&sub->name_) || sub->name_.empty()) return false;
            folded.push_back(FoldName(sub->name_));
            // The subkey is attached only after its body has parsed; on failure the unique_ptr
            // frees it.
            if (!ReadBody(r, *sub, depth + 1)) return false;
            k.subkeys_.push_back(std::move(sub));
        }
        return !HasDuplicates(folded);
    }
};

std::string Tree::Serialize() const {
    // The checksum covers magic, version and root record, and is appended low half first.
    std::string out(kMagic, 4);
    PutU32(out, kVersion);
    TreeCodec::Write(root_, out);
    uint64_t h = Fnv1a(out);
    PutU32(out, uint32_t(h));
    PutU32(out, uint32_t(h >> 32));
    return out;
}

bool Tree::Parse(std::string_view bytes) {
    root_.Clear();
    // A rough floor for magic, version and checksum. Load relies on the early false here to empty
    // a tree with Parse({}).
    if (bytes.size() < 16 || std::memcmp(bytes.data(), kMagic, 4) != 0) return false;
    std::string_view body = bytes.substr(0, bytes.size() - 8);
    Reader tail(bytes.substr(bytes.size() - 8));
    uint32_t lo, hi;
    tail.U32(&lo);
    tail.U32(&hi);
    // The checksum is compared before any count is trusted, so a truncated file or a flipped byte
    // fails here.
    if ((uint64_t(hi) << 32 | lo) != Fnv1a(body)) return false;

    Reader r(body.substr(4));
    uint32_t version;
    std::u16string rootName;
    bool ok = r.U32(&version) && version == kVersion && r.Name(&rootName) && rootName.empty() &&
              TreeCodec::ReadBody(r, root_, 0) && r.Left() == 0;
    if (!ok) root_.Clear();
    return ok;
}

// ---- KeyStore ----------------------------------------------------------------------------------

KeyStore::KeyStore(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::string KeyStore::DefaultFolder() {
    // A non-empty override from the environment wins. XDG_CONFIG_HOME is used only when it is
    // absolute, and without HOME the base falls back to /tmp/.config.
    const char* dir = std::getenv("QUILLON_REGISTRY_DIR");
    if (dir && *dir) return dir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    return base + "/varnholt-registry";
}

KeyStore KeyStore::Default() { return KeyStore(DefaultFolder()); }

std::string KeyStore::StorePath() const { return folder_ + "/" + kStoreName; }

Status KeyStore::Load(Tree* tree, std::string* reason) const {
    // Parse of an empty view clears the tree and fails. Every Ok for a missing store therefore
    // yields an empty snapshot, and no failure leaves partial data behind.
    tree->Parse({}); // empty
    auto fail = [&](Status s, std::string text) {
        if (reason) *reason = std::move(text);
        return s;
    };
    // O_NONBLOCK: a named pipe in the store's place must not wait for a writer; it is refused below.
    int fd = OpenNoIntr(StorePath().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A missing file, or a missing folder on the way to it, means no settings yet rather than an
    // error.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Status::Ok : fail(Status::IoError, SystemReason(errno));
    struct stat st;
    // errno is saved at once because the close below may change it.
    const int statError = ::fstat(fd, &st) != 0 ? errno : 0;
    if (statError || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(Status::IoError, statError            ? SystemReason(statError)
                                     : S_ISDIR(st.st_mode) ? SystemReason(EISDIR)
                                                           : "it is not a regular file");
    }
    if (st.st_size == 0) { // an empty file is a store that was never written completely
        ::close(fd);
        return fail(Status::Corrupt, "the file is empty");
    }
    // The size cap stops a huge file from being allocated in memory.
    if (size_t(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return fail(Status::Corrupt, "the file is larger than a settings store can be");
    }
    std::string bytes(size_t(st.st_size), '\0');
    size_t got = 0;
    int error = 0;
    // A short read, as from a file truncated meanwhile, ends the loop; the shorter bytes then fail
    // the checksum in Parse and are reported as damage.
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    if (error) return fail(Status::IoError, SystemReason(error));
    bytes.resize(got);
    return tree->Parse(bytes) ? Status::Ok : fail(Status::Corrupt, DamageReason(bytes));
}

// The exclusive flock on the store's lock file, released when it goes.
class KeyStore::Lock {
  public:
    // Closing the descriptor releases the flock, so the lock ends on every return path as the Lock
    // leaves scope.
    ~Lock() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
};

Status KeyStore::Acquire(Lock* lock, std::string* reason) const {
    // The folder is created on the first change, since Load never creates it.
    if (!MakeFolders(folder_)) {
        *reason = SystemReason(errno);
        return Status::IoError;
    }
    const std::string path = folder_ + "/" + kLockName;
    // O_NOFOLLOW refuses a symbolic link in the lock file's place.
    lock->fd = OpenNoIntr(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock->fd < 0) {
        *reason = SystemReason(errno);
        return Status::IoError;
    }
    // Right after a wait that ended in vain the lock is tried once, so that a burst of changes (the ones of
    // an exit) waits only once.
    const bool wait = MayWait();
    // When waiting is not allowed, the deadline is now, so the loop below tries once and gives up.
    const auto deadline = std::chrono::steady_clock::now() + (wait ? lockWait_ : std::chrono::milliseconds(0));
    auto pause = std::chrono::milliseconds(5);
    bool waited = false;
    for (;;) {
        // A non-blocking flock with sleeps in between keeps the wait bounded by the deadline,
        // which a blocking flock would not.
        if (::flock(lock->fd, LOCK_EX | LOCK_NB) == 0) return Status::Ok;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            *reason = SystemReason(errno);
            return Status::IoError;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        if (!waited) {
            // lockWaits_ counts calls that had to wait, not retries.
            waited = true;
            ++lockWaits_;
        }
        // The back-off doubles from 5 ms up to 100 ms (5, 10, 20, 40, 80, 100, 100, ...), and each
        // sleep is cut to the time left before the deadline.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    *reason = LockReason(lockWait_);
    // Only a real wait that failed starts the no-wait period and marks the running batch, so one
    // fruitless wait covers the changes that follow.
    if (wait) {
        noWaitUntil_ = std::chrono::steady_clock::now() + lockWait_;
        if (batchDepth_ > 0) batchGaveUp_ = true;
    }
    return Status::Locked;
}

Status KeyStore::Modify(const std::function<Status(Tree&)>& change, std::string* reason) const {
    std::string why;
    // Taken before Acquire can change noWaitUntil_, to learn whether this call itself was allowed
    // to wait.
    const bool waitAllowed = MayWait();
    Status s;
    {
        Lock lock;
        s = Acquire(&lock, &why);
        // The tree lives inside the lock's scope, so loading, changing and writing all happen
        // under the flock; the lock is released at the closing brace, before any notice is shown.
        Tree tree;
        if (s == Status::Ok) s = Load(&tree, &why);
        if (s == Status::Ok) {
            s = change(tree);
            // A failing change returns its own status at once: nothing is written, reason is not
            // set and no notice is given; the lock is released as the scope unwinds.
            if (s != Status::Ok) return s;
            // Replacing the whole file means readers without the lock see either the old store or
            // the new one.
            if (int error = ReplaceFile(StorePath(), tree.Serialize())) {
                why = SystemReason(error);
                s = Status::IoError;
            }
        }
    }
    if (s == Status::Ok) return s;
    if (reason) *reason = why;
    // Told without the lock (the notice may wait for the user); a refusal that follows a vain wait was told with
    // it.
    if (notice_ && (s != Status::Locked || waitAllowed)) {
        notice_(s, why);
        // The changes that follow the answer do not wait again at once.
        if (s == Status::Locked) noWaitUntil_ = std::chrono::steady_clock::now() + lockWait_;
    }
    return s;
}

Status KeyStore::SetAside(std::string* keptAs, std::string* reason) const {
    keptAs->clear();
    Lock lock;
    if (Status s = Acquire(&lock, reason); s != Status::Ok) return s;
    Tree tree;
    // A readable or missing store needs nothing done: Ok with keptAs left empty.
    if (Load(&tree) == Status::Ok) return Status::Ok;
    const std::string store = StorePath();
    // Tries store.damaged, then store.damaged.2 up to store.damaged.999. A taken name moves on to
    // the next; any other rename error stops the search.
    for (int i = 1; i < 1000; ++i) {
        std::string name = store + ".damaged" + (i > 1 ? "." + std::to_string(i) : "");
        const int error = RenameNoReplace(store, name);
        if (error == EEXIST) continue;
        if (error) {
            *reason = SystemReason(error);
            return Status::IoError;
        }
        // Makes the rename durable before reporting where the file went.
        SyncFolder(folder_);
        *keptAs = std::move(name);
        return Status::Ok;
    }
    *reason = SystemReason(EEXIST);
    return Status::IoError;
}

namespace {

// The key of a read: the other roots are one empty key.
Status FindForRead(const Tree& tree, RootKey root, std::u16string_view path, const Key** key) {
    // One shared empty key stands for every root other than CurrentUser.
    static const Key kEmpty;
    if (root == RootKey::None) return Status::Invalid;
    std::vector<std::u16string_view> names;
    if (!SplitKeyPath(path, &names)) return Status::Invalid;
    if (root != RootKey::CurrentUser) {
        *key = &kEmpty;
        // Under those roots only the root itself exists: an empty path is Ok and any named key is
        // NotFound.
        return names.empty() ? Status::Ok : Status::NotFound;
    }
    *key = tree.Find(path);
    return *key ? Status::Ok : Status::NotFound;
}

Status CheckWritable(RootKey root, std::u16string_view path) {
    if (root == RootKey::None) return Status::Invalid;
    std::vector<std::u16string_view> names;
    // The path is checked before the root, so a bad path is Invalid even under a read-only root.
    if (!SplitKeyPath(path, &names)) return Status::Invalid;
    return root == RootKey::CurrentUser ? Status::Ok : Status::ReadOnlyRoot;
}

} // namespace

Status KeyStore::KeyExists(RootKey root, std::u16string_view path) const {
    Tree tree;
    // Each read loads a full snapshot without the lock; a Corrupt or IoError store makes every
    // read fail with that status.
    if (Status s = Load(&tree); s != Status::Ok) return s;
    const Key* k;
    return FindForRead(tree, root, path, &k);
}

Status KeyStore::ReadValue(RootKey root, std::u16string_view path, std::u16string_view name, Value* out) const {
    Tree tree;
    if (Status s = Load(&tree); s != Status::Ok) return s;
    const Key* k;
    if (Status s = FindForRead(tree, root, path, &k); s != Status::Ok) return s;
    const Value* v = k->FindValue(name);
    if (!v) return Status::NotFound;
    *out = *v;
    return Status::Ok;
}

Status KeyStore::EnumSubkeys(RootKey root, std::u16string_view path, std::vector<std::u16string>* names) const {
    names->clear();
    Tree tree;
    if (Status s = Load(&tree); s != Status::Ok) return s;
    const Key* k;
    if (Status s = FindForRead(tree, root, path, &k); s != Status::Ok) return s;
    // Names are copied in stored order, keeping the case they were written with.
    for (size_t i = 0; i < k->SubkeyCount(); ++i) names->push_back(k->Subkey(i).Name());
    return Status::Ok;
}

Status KeyStore::EnumValues(RootKey root, std::u16string_view path, std::vector<Value>* values) const {
    values->clear();
    Tree tree;
    if (Status s = Load(&tree); s != Status::Ok) return s;
    const Key* k;
    if (Status s = FindForRead(tree, root, path, &k); s != Status::Ok) return s;
    *values = k->Values();
    return Status::Ok;
}

Status KeyStore::CreateKey(RootKey root, std::u16string_view path) const {
    if (Status s = CheckWritable(root, path); s != Status::Ok) return s;
    // The path was checked above, so Create reaches its keys here.
    return Modify([&](Tree& t) { return t.Create(path) ? Status::Ok : Status::Invalid; });
}

Status KeyStore::WriteValue(RootKey root, std::u16string_view path, std::u16string_view name, ValueType type,
                            std::string data) const {
    if (Status s = CheckWritable(root, path); s != Status::Ok) return s;
    // Checked before taking the lock, so a bad request never touches the file; the name and data
    // limits are the ones ReadBody enforces when reading the value back.
    if (name.size() > kMaxNameUnits || data.size() > kMaxDataBytes || !IsValidType(uint32_t(type)))
        return Status::Invalid;
    return Modify([&](Tree& t) {
        // Missing keys on the path are created, so a write needs no prior CreateKey.
        Key* k = t.Create(path);
        if (!k) return Status::Invalid;
        k->SetValue(name, type, std::move(data));
        return Status::Ok;
    });
}

Status KeyStore::DeleteValue(RootKey root, std::u16string_view path, std::u16string_view name) const {
    if (Status s = CheckWritable(root, path); s != Status::Ok) return s;
    return Modify([&](Tree& t) {
        Key* k = t.Find(path);
        return k && k->DeleteValue(name) ? Status::Ok : Status::NotFound;
    });
}

Status KeyStore::DeleteKey(RootKey root, std::u16string_view path) const {
    if (Status s = CheckWritable(root, path); s != Status::Ok) return s;
    std::vector<std::u16string_view> names;
    // The result is ignored because CheckWritable has already split the same path successfully.
    SplitKeyPath(path, &names);
    if (names.empty()) return Status::Invalid; // the root itself stays
    return Modify([&](Tree& t) {
        // Walks to the parent of the last name; the last key is then removed with everything below
        // it.
        Key* parent = &t.Root();
        for (size_t i = 0; i + 1 < names.size(); ++i)
            if (!(parent = parent->FindSubkey(names[i]))) return Status::NotFound;
        return parent->DeleteSubkey(names.back()) ? Status::Ok : Status::NotFound;
    });
}

Status KeyStore::WriteString(RootKey root, std::u16string_view path, std::u16string_view name,
                             std::u16string_view s) const {
    // EncodeString appends the zero terminator that ReadString strips.
    return WriteValue(root, path, name, ValueType::String, EncodeString(s));
}

Status KeyStore::WriteDword(RootKey root, std::u16string_view path, std::u16string_view name, uint32_t v) const {
    return WriteValue(root, path, name, ValueType::Dword, EncodeDword(v));
}

Status KeyStore::WriteQword(RootKey root, std::u16string_view path, std::u16string_view name, uint64_t v) const {
    return WriteValue(root, path, name, ValueType::Qword, EncodeQword(v));
}

Status KeyStore::WriteBinary(RootKey root, std::u16string_view path, std::u16string_view name,
                             std::string_view bytes) const {
    return WriteValue(root, path, name, ValueType::Binary, std::string(bytes));
}

namespace {

Status ReadTyped(const KeyStore& ks, RootKey root, std::u16string_view path, std::u16string_view name,
                 ValueType type, size_t size, Value* v) {
    Status s = ks.ReadValue(root, path, name, v);
    if (s != Status::Ok) return s;
    // A size of 0 accepts any length. A value of another type or length reads as NotFound, the
    // same as a missing value.
    if (v->type != type || (size && v->data.size() != size)) return Status::NotFound;
    return Status::Ok;
}

uint64_t LittleEndian(std::string_view b) {
    uint64_t v = 0;
    // Builds from the last byte down, so byte 0 is the least significant: the bytes 01 02 give
    // 0x0201.
    for (size_t i = b.size(); i-- > 0;) v = v << 8 | static_cast<unsigned char>(b[i]);
    return v;
}

} // namespace

Status KeyStore::ReadString(RootKey root, std::u16string_view path, std::u16string_view name,
                            std::u16string* s) const {
    Value v;
    Status st = ReadTyped(*this, root, path, name, ValueType::String, 0, &v);
    if (st == Status::Ok) *s = DecodeString(v.data);
    return st;
}

Status KeyStore::ReadDword(RootKey root, std::u16string_view path, std::u16string_view name, uint32_t* out) const {
    Value v;
    Status st = ReadTyped(*this, root, path, name, ValueType::Dword, 4, &v);
    // Reached only with exactly 4 bytes, so the cast drops nothing.
    if (st == Status::Ok) *out = uint32_t(LittleEndian(v.data));
    return st;
}

Status KeyStore::ReadQword(RootKey root, std::u16string_view path, std::u16string_view name, uint64_t* out) const {
    Value v;
    Status st = ReadTyped(*this, root, path, name, ValueType::Qword, 8, &v);
    if (st == Status::Ok) *out = LittleEndian(v.data);
    return st;
}

Status KeyStore::ReadBinary(RootKey root, std::u16string_view path, std::u16string_view name,
                            std::string* bytes) const {
    Value v;
    Status st = ReadTyped(*this, root, path, name, ValueType::Binary, 0, &v);
    // The data is moved out of the local copy rather than copied again.
    if (st == Status::Ok) *bytes = std::move(v.data);
    return st;
}

} // namespace keystore
