// The key store: a file-backed tree of keys holding typed values, shared by the programs of the
// tool set for their settings.
//
// One tree lives under HKEY_CURRENT_USER and is the only writable root; every other root reads as
// an empty key. Key and value names are UTF-16, compare ignoring case and keep the case they were
// written with. The whole tree is kept in one file ("registry.dat") in the store folder, so a name
// never becomes a file-system path. Every change reads the file, changes the tree and replaces the
// file atomically (temporary file, fsync, rename) while holding an exclusive flock on
// "registry.lock"; readers need no lock because the file is only ever replaced whole. A change waits for
// the lock at most kLockWait, so a process that keeps it never blocks another for long.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace keystore {

enum class RootKey : int {
    None = 0, // no root: every call refuses it
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    Users,
    PerformanceData,
    DynData,
    CurrentConfig,
};

// Value types, numbered as the stored data of the original settings.
enum class ValueType : uint32_t { String = 1, Binary = 3, Dword = 4, Qword = 11 };

enum class Status {
    Ok,
    NotFound,     // key or value missing, or of another type than asked for
    ReadOnlyRoot, // a change under a root other than HKEY_CURRENT_USER
    Invalid,      // a bad name, path or value
    Corrupt,      // the store file cannot be parsed; it is never overwritten
    IoError,      // the folder, lock or file could not be read or written
    Locked,       // another process held the store's lock for the whole wait
};

inline constexpr std::chrono::milliseconds kLockWait{5000};

inline constexpr size_t kMaxNameUnits = 16383;     // key or value name
inline constexpr size_t kMaxDepth = 512;           // keys below the root
inline constexpr size_t kMaxDataBytes = 16 << 20;  // one value's data
inline constexpr size_t kMaxFileBytes = 256 << 20; // the whole store file

struct Value {
    std::u16string name;
    ValueType type = ValueType::Binary;
    std::string data; // raw bytes; strings as UTF-16LE with a terminating zero unit
};

// Folds one UTF-16 unit for name comparison (C.UTF-8 lower case; surrogates map to themselves).
char16_t FoldUnit(char16_t c);
std::u16string FoldName(std::u16string_view name);

// Splits a key path at '\' into its names; empty names (doubled, leading or trailing
// separators) are skipped. Returns false for a path deeper than kMaxDepth or with a name
// longer than kMaxNameUnits.
bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>* names);

// Encoders and decoders of the stored forms of the typed values.
std::string EncodeString(std::u16string_view s);
std::string EncodeDword(uint32_t v);
std::string EncodeQword(uint64_t v);
std::u16string DecodeString(std::string_view data); // units, without a final zero unit; odd byte dropped

// One key of the tree in memory.
class Key {
  public:
    Key() = default;
    explicit Key(std::u16string name) : name_(std::move(name)) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    const std::u16string& Name() const { return name_; }
    const std::vector<Value>& Values() const { return values_; }
    size_t SubkeyCount() const { return subkeys_.size(); }
    const Key& Subkey(size_t i) const { return *subkeys_[i]; }

    const Value* FindValue(std::u16string_view name) const;
    Key* FindSubkey(std::u16string_view name);
    const Key* FindSubkey(std::u16string_view name) const;

    // Adds or replaces a value; a replaced value keeps the case of its old name.
    void SetValue(std::u16string_view name, ValueType type, std::string data);
    bool DeleteValue(std::u16string_view name);
    Key& AddSubkey(std::u16string_view name); // the existing one when present
    bool DeleteSubkey(std::u16string_view name); // with everything below it
    void Clear();

  private:
    friend class TreeCodec;
    std::u16string name_;
    std::vector<Value> values_;
    std::vector<std::unique_ptr<Key>> subkeys_;
};

// The whole tree of HKEY_CURRENT_USER.
class Tree {
  public:
    Key& Root() { return root_; }
    const Key& Root() const { return root_; }
    const Key* Find(std::u16string_view path) const; // null when a key on the way is missing
    Key* Find(std::u16string_view path);
    Key* Create(std::u16string_view path);           // null for an invalid path

    // The store file's form. Parse refuses anything malformed (bad magic, bad checksum,
    // truncation, counts beyond the data, duplicate names, too deep) and leaves the tree empty.
    std::string Serialize() const;
    bool Parse(std::string_view bytes);

  private:
    Key root_;
};

class KeyStore {
  public:
    // The store in the given folder.
    explicit KeyStore(std::string folder);
    // The store in $QUILLON_REGISTRY_DIR, else ${XDG_CONFIG_HOME:-$HOME/.config}/varnholt-registry.
    static KeyStore Default();
    static std::string DefaultFolder();

    const std::string& Folder() const { return folder_; }

    // The store file's path.
    std::string StorePath() const;

    // A snapshot of the tree: a missing store is empty (Ok); a corrupt one is Corrupt. reason, when
    // given, receives why a Corrupt or IoError store could not be read.
    Status Load(Tree* tree, std::string* reason = nullptr) const;
    // Runs change on the current tree under the lock and stores the result atomically when it
    // returns Ok. Nothing is written when the store is corrupt or change fails. reason, when given,
    // receives why the store could not be read or written (Corrupt, IoError, Locked).
    Status Modify(const std::function<Status(Tree&)>& change, std::string* reason = nullptr) const;

    // Moves a store file that cannot be read (Corrupt or IoError of Load: damaged, unreadable, a
    // folder) aside under the lock, to the first free name of StorePath() + ".damaged", ".damaged.2",
    // ...; nothing is ever deleted. Ok with keptAs empty when the store is readable or missing, Ok with
    // keptAs set when it was moved; else the status of the failed step and its reason.
    Status SetAside(std::string* keptAs, std::string* reason) const;

    // Called, after the lock is released, when a change fails because the store cannot be read or
    // written or its lock stays held (Corrupt, IoError, Locked), with the reason. After a wait for the
    // lock ends in Locked, changes fail at once, without a second call, while the lock is still held
    // within another wait's time of the call's return (the user may take long to read what it says).
    using FailureNotice = std::function<void(Status, const std::string& reason)>;
    void SetFailureNotice(FailureNotice notice) { notice_ = std::move(notice); }

    // The changes made while a Batch lives (the settings written at exit, with questions to the user
    // between them) wait for a held lock once between them: after a wait in vain the rest fail at
    // once, without a second notice, however long the batch takes. Batches may nest.
    class Batch {
      public:
        explicit Batch(const KeyStore& store) : store_(store) { ++store_.batchDepth_; }
        ~Batch() {
            if (--store_.batchDepth_ == 0) store_.batchGaveUp_ = false;
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        const KeyStore& store_;
    };
    // The wait for the lock (kLockWait unless a test shortens it).
    void SetLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }
    // How many changes through this object found the lock held and waited for it (however the wait ended): what
    // shows, independent of the machine's speed, that a burst of changes waited once.
    int LockWaits() const { return lockWaits_; }

    // Single operations. Paths are key paths below the root ("Software\Varnholt\Quillon").
    Status KeyExists(RootKey root, std::u16string_view path) const;
    Status ReadValue(RootKey root, std::u16string_view path, std::u16string_view name, Value* out) const;
    Status EnumSubkeys(RootKey root, std::u16string_view path, std::vector<std::u16string>* names) const;
    Status EnumValues(RootKey root, std::u16string_view path, std::vector<Value>* values) const;

    Status CreateKey(RootKey root, std::u16string_view path) const;
    Status WriteValue(RootKey root, std::u16string_view path, std::u16string_view name, ValueType type,
                      std::string data) const;
    Status DeleteValue(RootKey root, std::u16string_view path, std::u16string_view name) const;
    Status DeleteKey(RootKey root, std::u16string_view path) const; // recursive

    // Typed forms; a read of a value of another type is NotFound.
    Status WriteString(RootKey root, std::u16string_view path, std::u16string_view name,
                       std::u16string_view s) const;
    Status WriteDword(RootKey root, std::u16string_view path, std::u16string_view name, uint32_t v) const;
    Status WriteQword(RootKey root, std::u16string_view path, std::u16string_view name, uint64_t v) const;
    Status WriteBinary(RootKey root, std::u16string_view path, std::u16string_view name,
                       std::string_view bytes) const;
    Status ReadString(RootKey root, std::u16string_view path, std::u16string_view name, std::u16string* s) const;
    Status ReadDword(RootKey root, std::u16string_view path, std::u16string_view name, uint32_t* v) const;
    Status ReadQword(RootKey root, std::u16string_view path, std::u16string_view name, uint64_t* v) const;
    Status ReadBinary(RootKey root, std::u16string_view path, std::u16string_view name, std::string* bytes) const;

  private:
    // Holds the store's lock for a change: Ok, or IoError or Locked with the reason.
    class Lock;
    Status Acquire(Lock* lock, std::string* reason) const;

    std::string folder_;
    std::chrono::milliseconds lockWait_ = kLockWait;
    // True when a change may wait for the lock now.
    bool MayWait() const { return !batchGaveUp_ && std::chrono::steady_clock::now() >= noWaitUntil_; }

    mutable std::chrono::steady_clock::time_point noWaitUntil_{};
    mutable int lockWaits_ = 0;
    mutable int batchDepth_ = 0;
    mutable bool batchGaveUp_ = false; // a wait of the running batch ended in vain
    FailureNotice notice_;
};

} // namespace keystore
