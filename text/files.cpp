#include "text/files.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/replacefile.h"
#include "text/encoding.h"
#include "text/matchresult.h"
#include "text/lineend.h"

static_assert(std::endian::native == std::endian::little, "UTF-16 files are read and written as little-endian units");

uint32_t MaxLoadUnits = 0;
int KeepByteOrder = 0;

namespace {

using platform::ReplacementFile;
using platform::WriteAll;

// ---- Narrow paths ----

// Every W function names its file by the one conversion of a library path to the system's bytes.
std::string ToNative(const char16_t* path) { return NameBytesFromPath(path); }

std::string ToNative(const char* path) { return path ? std::string(path) : std::string(); }

CStrW FromNative(const std::string& path) { return PathFromNameBytes(path); }

std::string Dequoted(std::string path) {
    std::erase(path, '"');
    return path;
}

bool StatPath(const std::string& path, struct stat& st) { return !path.empty() && ::stat(path.c_str(), &st) == 0; }

bool IsFile(const std::string& path, struct stat* out = nullptr) {
    struct stat st;
    if (!StatPath(path, st) || S_ISDIR(st.st_mode))
        return false;
    if (out)
        *out = st;
    return true;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

// The folder part before the last separator ("" when there is none, "/" for a file in the root).
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether ".." after the folder path names its parent as the system takes it: the path names an existing folder
// (links followed) that may be searched. Its canonical form then goes to real.
bool ResolvableFolder(const std::string& folder, std::string& real) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0)
        return false;
    std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(folder.c_str(), nullptr), &std::free);
    if (!canonical)
        return false;
    real = canonical.get();
    return true;
}

// The path made absolute from the current folder (getcwd, the physical one), naming the file the system names.
// Each ".." after an existing folder is resolved through the folder's links; at a ".." after anything else (a name
// that does not exist, a file, a link that leads nowhere, a loop, a folder that may not be searched), that ".." and
// everything after it stay as given, for the system to resolve or refuse when the file is used. With onceMade, a ".."
// after a name that does not exist drops that name instead: the path then names what it will name once its missing
// folders are made, as the saves make them. "." parts and repeated "/" go; a path that ends with "/" or "." keeps a
// trailing "/" (it names a folder). The last part, a link or not, is kept as named.
std::string AbsolutePath(const std::string& path, bool onceMade = false) {
    std::string full;
    if (!path.empty() && path[0] == '/') {
        full = path;
    } else {
        std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        if (!cwd)
            return path;
        full = cwd.get();
        full += '/';
        full += path;
    }
    std::string out; // "" is the root; each part after a "/"
    bool folderEnd = false;
    for (size_t i = 0; i < full.size();) {
        if (full[i] == '/') {
            ++i;
            continue;
        }
        size_t j = full.find('/', i);
        if (j == std::string::npos)
            j = full.size();
        const std::string_view part(full.data() + i, j - i);
        folderEnd = part == ".";
        if (part == "..") {
            // A canonical folder's parent is its text before the last "/", and so is a folder yet to be made.
            const std::string folder = out.empty() ? std::string("/") : out;
            struct stat st;
            if (!ResolvableFolder(folder, out) && !(onceMade && ::lstat(folder.c_str(), &st) != 0 && errno == ENOENT))
                return out + '/' + full.substr(i);
            out.erase(out.rfind('/'));
        } else if (part != ".") {
            out += '/';
            out += part;
        }
        i = j;
    }
    if (out.empty() || folderEnd || full.back() == '/')
        out += '/';
    return out;
}

// The directory entry a path names once the saves have made its missing folders (AbsolutePath with onceMade): its
// folder resolved to a canonical path (as given while the folder does not exist), and its last part as named. Two
// spellings of one entry give the same result; two hard links of one file, or a link and its target, do not.
std::string EntryOf(const std::string& path) {
    const std::string full = AbsolutePath(path, true);
    std::string folder = FolderOf(full);
    if (folder.empty())
        folder = "."; // no current folder to start from: the path stayed relative
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
    return (real ? std::string(real.get()) : folder) + '/' + FileNameOf(full);
}

// Whether two paths name one file, the one rule of every such decision: each path taken as its entry (EntryOf), two
// entries where files stand are one file when the files have one device and inode, and where either stands no file,
// when they are one entry.
bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    const std::string ea = EntryOf(a), eb = EntryOf(b);
    struct stat sa, sb;
    if (StatPath(ea, sa) && StatPath(eb, sb))
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return ea == eb;
}

int CreateFolders(const std::string& path) {
    if (path.find('/') == std::string::npos)
        return !path.empty() && ::mkdir(path.c_str(), 0777) == 0 ? 1 : 0;
    for (size_t slash = path.find('/', 1); slash != std::string::npos && slash + 1 < path.size();
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    ::mkdir(path.c_str(), 0777);
    return 1;
}

// ---- Descriptors ----

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_;
};

// O_NONBLOCK: opening a named pipe must not wait for a writer (regular files read as ever); the callers refuse
// anything but a regular file.
int OpenRead(const std::string& path) {
    return path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// Reads exactly n bytes unless the file ends first; the number read, or -1 on an error.
int64_t ReadFull(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
}

// The file a save writes to: the target of a link, so that saving through a link keeps the link.
std::string SaveTarget(const std::string& path) {
    struct stat lst;
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
        if (real)
            return real.get();
    }
    return path;
}

// Prepares the save of rawPath as described in files.h: the file to write (the target of a link) and its mode, or
// false when the target may not be replaced.
bool PrepareSave(const std::string& rawPath, std::string& path, mode_t& mode) {
    if (rawPath.empty())
        return false;
    struct stat st;
    const bool found = ::lstat(rawPath.c_str(), &st) == 0;
    if (!found && errno != ENOENT)
        return false; // the system's refusal of the name (errno): a file where a folder is wanted, a long name ...
    if (!found && rawPath.back() == '/') {
        errno = EISDIR; // a name ending in "/" names a folder: no file is made by it, and no folder either
        return false;
    }
    if (found && !S_ISLNK(st.st_mode)) {
        path = rawPath; // an existing entry and no link: its folder is there and it is the file to write
    } else {
        if (rawPath.find('/') != std::string::npos) {
            std::string folder = FolderOf(rawPath);
            if (!IsFolder(folder))
                CreateFolders(folder);
        }
        path = SaveTarget(rawPath);
        if (!StatPath(path, st)) {
            mode = platform::NewFileMode();
            return true;
        }
    }
    // A folder or a file we may not write is not replaced (errno tells which).
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!platform::MayReplace(path))
        return false;
    mode = st.st_mode & 07777;
    return true;
}

int SaveParts(const std::string& rawPath, const void* head, size_t headBytes, const void* body, size_t bodyBytes) {
    std::string path;
    mode_t mode;
    if (!PrepareSave(rawPath, path, mode))
        return 0;
    ReplacementFile out(path);
    if (!out.Write(head, headBytes) || !out.Write(body, bodyBytes))
        return 0;
    return out.Commit(mode) ? 1 : 0;
}

int SaveText(const std::string& path, const CStrW& text) {
    static const unsigned char bom[2] = {0xFF, 0xFE};
    return SaveParts(path, bom, 2, text.GetBuffer(), static_cast<size_t>(text.GetLength()) * 2);
}

// ---- Copy and move ----

// Copies the bytes of an open source into an open destination; false unless exactly size bytes were copied.
bool CopyBytes(int from, int to, int64_t size) {
    int64_t done = 0;
    while (done < size) {
        ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, static_cast<size_t>(size - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    if (done < size) {
        // Not supported between these file systems (or a short copy): continue with plain reads and writes.
        if (::lseek(from, done, SEEK_SET) != done || ::lseek(to, done, SEEK_SET) != done)
            return false;
        std::unique_ptr<char[]> buf(new (std::nothrow) char[1 << 20]);
        if (!buf)
            return false;
        while (done < size) {
            int64_t want = std::min<int64_t>(size - done, 1 << 20);
            int64_t got = ReadFull(from, buf.get(), static_cast<size_t>(want));
            if (got <= 0 || !WriteAll(to, buf.get(), static_cast<size_t>(got)))
                return false;
            done += got;
        }
    }
    // The source must not have grown under us either.
    char extra;
    return ::pread(from, &extra, 1, size) == 0;
}

// Writes a copy of source (whose stat is given) over destination, with the source's mode and times. A link at
// destination is replaced, as a move onto its name would.
int CopyOver(const std::string& source, const struct stat& st, const std::string& destination) {
    Fd in(OpenRead(source));
    struct stat now;
    if (!in.ok() || ::fstat(in.get(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_ino != st.st_ino ||
        now.st_dev != st.st_dev)
        return 0;
    ReplacementFile out(destination, false);
    if (!out.ok() || !CopyBytes(in.get(), out.fd(), now.st_size))
        return 0;
    struct timespec times[2] = {now.st_atim, now.st_mtim};
    return out.Commit(now.st_mode & 07777, times) ? 1 : 0;
}

int FilesIdentical(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (!IsFile(a, &sa) || !IsFile(b, &sb) || sa.st_size != sb.st_size)
        return 0;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return 1;
    Fd fa(OpenRead(a)), fb(OpenRead(b));
    if (!fa.ok() || !fb.ok())
        return 0;
    constexpr size_t block = 1 << 16;
    std::unique_ptr<char[]> ba(new (std::nothrow) char[block]), bb(new (std::nothrow) char[block]);
    if (!ba || !bb)
        return 0;
    for (int64_t left = sa.st_size; left > 0;) {
        size_t want = static_cast<size_t>(std::min<int64_t>(left, block));
        if (ReadFull(fa.get(), ba.get(), want) != static_cast<int64_t>(want) ||
            ReadFull(fb.get(), bb.get(), want) != static_cast<int64_t>(want) ||
            std::memcmp(ba.get(), bb.get(), want) != 0)
            return 0;
        left -= static_cast<int64_t>(want);
    }
    return 1;
}

// The destination that a copy or move of source to destination writes: a destination that names a folder (ending
// in "/", an existing folder, or a missing last part without '.') gets the source's file name appended.
std::string ResolveDestination(const std::string& source, std::string destination) {
    if (IsFile(destination) || destination.find('/') == std::string::npos)
        return destination;
    std::string name = FileNameOf(source);
    if (destination.back() == '/')
        destination += name;
    else if (IsFolder(destination) || FileNameOf(destination).find('.') == std::string::npos)
        destination += '/' + name;
    return destination;
}

void PrepareFolder(const std::string& destination) {
    if (IsFile(destination) || destination.find('/') == std::string::npos)
        return;
    std::string folder = FolderOf(destination);
    if (!IsFolder(folder))
        CreateFolders(folder);
}

int CopyKeepTimes(std::string source, std::string destination) {
    source = Dequoted(std::move(source));
    destination = Dequoted(std::move(destination));
    struct stat st;
    if (destination.empty() || !IsFile(source, &st) || SameFile(source, destination))
        return 0;
    destination = ResolveDestination(source, std::move(destination));
    if (SameFile(source, destination) || FilesIdentical(source, destination))
        return 1;
    PrepareFolder(destination);
    return CopyOver(source, st, destination);
}

int MoveKeepTimes(std::string source, std::string destination) {
    source = Dequoted(std::move(source));
    destination = Dequoted(std::move(destination));
    struct stat st;
    if (destination.empty() || !IsFile(source, &st))
        return 0;
    // Two names of one file (hard links, or a link and its target): the content must end under the destination's
    // name before the source's name goes, so it is written over the destination first.
    bool twoNames = SameFile(source, destination);
    if (!twoNames) {
        destination = ResolveDestination(source, std::move(destination));
        twoNames = SameFile(source, destination);
    }
    if (twoNames && EntryOf(source) == EntryOf(destination))
        return 0; // one name of one file: nothing to move
    if (!twoNames && FilesIdentical(source, destination))
        return ::unlink(source.c_str()), 1;
    PrepareFolder(destination);
    struct stat lst;
    if (!twoNames && ::lstat(source.c_str(), &lst) == 0 && S_ISREG(lst.st_mode)) {
        if (::rename(source.c_str(), destination.c_str()) == 0)
            return 1;
        if (errno != EXDEV)
            return 0;
    }
    if (!CopyOver(source, st, destination))
        return 0;
    ::unlink(source.c_str());
    return 1;
}

int MakeTempFile(std::string& out, std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    out = folder + "q-XXXXXX.tmp";
    int fd = ::mkostemps(out.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        out.clear();
        return 0;
    }
    ::close(fd);
    return 1;
}

int64_t FileSize(const std::string& path) {
    struct stat st;
    if (!IsFile(path))
        return -1;
    Fd fd(OpenRead(path));
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

} // namespace

// ---- Existence and size ----

int FileExistsW(const char16_t* path) { return IsFile(ToNative(path)) ? 1 : 0; }
int FileExistsStrW(const CStrW& path) { return FileExistsW(path.GetBuffer()); }
int FileExistsA(const char* path) { return IsFile(ToNative(path)) ? 1 : 0; }
int FolderExistsW(const char16_t* path) { return IsFolder(ToNative(path)) ? 1 : 0; }
int FolderExistsA(const char* path) { return IsFolder(ToNative(path)) ? 1 : 0; }
int64_t FileSizeW(const char16_t* path) { return FileSize(ToNative(path)); }
int64_t FileSizeA(const char* path) { return FileSize(ToNative(path)); }
int FilesIdenticalW(const char16_t* a, const char16_t* b) { return FilesIdentical(ToNative(a), ToNative(b)); }
int FilesIdenticalA(const char* a, const char* b) { return FilesIdentical(ToNative(a), ToNative(b)); }
int IsSameFileW(const char16_t* a, const char16_t* b) { return SameFile(ToNative(a), ToNative(b)) ? 1 : 0; }
int IsSameFileA(const char* a, const char* b) { return SameFile(ToNative(a), ToNative(b)) ? 1 : 0; }

// ---- Text files ----

int GuessBigEndianUnits(const char16_t* units, uint32_t n) {
    if (!units)
        return 0;
    uint32_t big = 0, little = 0;
    for (uint32_t i = 0; i < n; ++i) {
        char16_t u = units[i];
        big += (u & 0xFF) == 0 && u != 0;
        little += (u & 0xFF00) == 0 && u != 0;
    }
    return little < big ? 1 : 0;
}

int LoadTextFileW(CStrW& dest, const char16_t* path) {
    dest.Empty();
    Fd fd(OpenRead(ToNative(path)));
    struct stat st;
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return 0;
    uint64_t units = (static_cast<uint64_t>(st.st_size) + 1) / 2;
    if (MaxLoadUnits != 0 && MaxLoadUnits < units)
        units = MaxLoadUnits;
    if (units >= CStrW::kMaxCapacity)
        return 0; // positions are 32-bit unit indexes: such a text cannot be held
    unsigned char first[2] = {0, 0};
    const int64_t want = std::min<int64_t>(st.st_size, 2);
    const int64_t got = ReadFull(fd.get(), first, static_cast<size_t>(want));
    if (got != want)
        return 0;
    char16_t unit0 = static_cast<char16_t>(first[0] | first[1] << 8);
    bool mark = unit0 == 0xFEFF || unit0 == 0xFFFE;
    bool swap = unit0 == 0xFFFE;
    int count = static_cast<int>(units) - (mark ? 1 : 0);
    if (count > 0) {
        try {
            dest.Fill(count, 0);
        } catch (const std::bad_alloc&) {
            dest.Empty();
            errno = ENOMEM;
            return 0;
        }
        char16_t* buf = &dest.GetAt(0);
        int at = 0;
        if (!mark)
            buf[at++] = unit0;
        // The rest of the kept units; an odd last byte stays a unit whose high byte is 0.
        size_t rest = std::min<uint64_t>(static_cast<uint64_t>(count - at) * 2,
                                         static_cast<uint64_t>(st.st_size) - static_cast<uint64_t>(got));
        if (ReadFull(fd.get(), buf + at, rest) != static_cast<int64_t>(rest)) {
            dest.Empty();
            return 0;
        }
        if (!mark)
            swap = GuessBigEndianUnits(buf, static_cast<uint32_t>(count)) != 0;
    }
    if (swap && KeepByteOrder == 0)
        dest.SwapByteOrder();
    return 1;
}

int ReadTextLines(CItemList& list, const char16_t* path) {
    list.Reset();
    CStrW text;
    return LoadTextFileW(text, path) ? SplitTextLines(list, text) : 0;
}

int SplitTextLines(CItemList& list, const CStrW& text) {
    list.Reset();
    if (text.IsEmpty())
        return 0;
    const char16_t* units = text.GetBuffer();
    const int64_t n = text.GetLength();
    WalkLines(units, n, LineWalkStyle(units, n), [&list](const char16_t* start, int64_t length) {
        if (length == 0)
            list.items.Add(u"");
        else
            list.items.Add(start, static_cast<int>(length));
    });
    return list.items.GetCount();
}

int SaveTextFileW(const char16_t* path, const CStrW& text) { return SaveText(ToNative(path), text); }
int SaveTextFileA(const char* path, const CStrW& text) { return SaveText(ToNative(path), text); }

int SaveBytesFile(const char16_t* path, const CStrA& bytes) {
    return SaveParts(ToNative(path), nullptr, 0, bytes.GetBuffer(), static_cast<size_t>(bytes.GetLength()));
}

int WriteStrToFileHandle(const CStrW& text, FileHandle file) {
    if (file < 0)
        return 0;
    return WriteAll(file, text.GetBuffer(), static_cast<size_t>(text.GetLength()) * 2) ? 1 : 0;
}

int AppendToFile(FileHandle file, const char* data, int64_t length) {
    if (!data || file < 0 || length < -1)
        return 0;
    size_t n = length == -1 ? std::strlen(data) : static_cast<size_t>(length);
    if (::lseek(file, 0, SEEK_END) < 0)
        return 0;
    return WriteAll(file, data, n) ? 1 : 0;
}

// ---- Streaming replacement ----

struct CReplaceFileWriter::State {
    explicit State(const std::string& path, mode_t m) : file(path), mode(m) {}
    ReplacementFile file;
    mode_t mode;
};

CReplaceFileWriter::CReplaceFileWriter() = default;

CReplaceFileWriter::~CReplaceFileWriter() { Discard(); }

int CReplaceFileWriter::OpenW(const char16_t* path) { return OpenA(ToNative(path).c_str()); }

int CReplaceFileWriter::OpenA(const char* rawPath) {
    Discard();
    std::string path;
    mode_t mode;
    if (!PrepareSave(ToNative(rawPath), path, mode))
        return 0;
    state_ = new (std::nothrow) State(path, mode);
    if (!state_)
        errno = ENOMEM;
    if (state_ && !state_->file.ok())
        Discard();
    return state_ ? 1 : 0;
}

bool CReplaceFileWriter::IsOpen() const { return state_ != nullptr; }

int CReplaceFileWriter::Write(const void* data, size_t bytes) {
    if (!state_ || failed_)
        return 0;
    if (bytes == 0)
        return 1;
    if (!state_->file.Write(data, bytes))
        failed_ = true;
    return failed_ ? 0 : 1;
}

int CReplaceFileWriter::Sync() {
    if (!state_ || failed_)
        return 0;
    if (!state_->file.Sync(state_->mode))
        failed_ = true;
    return failed_ ? 0 : 1;
}

int CReplaceFileWriter::Commit() {
    if (!state_)
        return 0;
    const bool ok = !failed_ && state_->file.Commit(state_->mode);
    Discard();
    return ok ? 1 : 0;
}

void CReplaceFileWriter::Discard() {
    // errno is left at the error of the step that failed, whatever ran since (a progress callback, say).
    const int error = state_ ? state_->file.error() : 0;
    delete state_; // removes the new file unless it was renamed over the target
    state_ = nullptr;
    failed_ = false;
    if (error != 0)
        errno = error;
}

// ---- Folders ----

int CreateDirectoryPathW(const CStrW& path) { return CreateFolders(ToNative(path.GetBuffer())); }
int CreateDirectoryPathW(const char16_t* path) { return CreateFolders(ToNative(path)); }
int CreateDirectoryPathA(const CStrA& path) { return CreateFolders(ToNative(path.GetBuffer())); }
int CreateDirectoryPathA(const char* path) { return CreateFolders(ToNative(path)); }

// ---- Copy and move ----

int CopyFileKeepTimesW(const char16_t* source, const char16_t* destination) {
    return CopyKeepTimes(ToNative(source), ToNative(destination));
}
int CopyFileKeepTimesA(const char* source, const char* destination) {
    return CopyKeepTimes(ToNative(source), ToNative(destination));
}
int MoveFileKeepTimesW(const char16_t* source, const char16_t* destination) {
    return MoveKeepTimes(ToNative(source), ToNative(destination));
}
int MoveFileKeepTimesA(const char* source, const char* destination) {
    return MoveKeepTimes(ToNative(source), ToNative(destination));
}

// ---- Path strings ----

CStrW& MakeFullPath(CStrW& path) {
    path = FromNative(Dequoted(ToNative(path.GetBuffer())));
    return MakeAbsolutePath(path);
}

namespace {

CStrW& MakeAbsolute(CStrW& path, bool onceMade) {
    const std::string native = ToNative(path.GetBuffer());
    path = FromNative(native.empty() ? native : AbsolutePath(native, onceMade));
    return path;
}

} // namespace

CStrW& MakeAbsolutePath(CStrW& path) { return MakeAbsolute(path, false); }
CStrW& MakeAbsoluteSavePath(CStrW& path) { return MakeAbsolute(path, true); }

namespace {

// The length of the well-formed UTF-8 sequence at p (of n > 0 bytes), 0 when it is not one.
size_t WellFormedLength(const unsigned char* p, size_t n) {
    const Utf8Lead lead = Utf8LeadOf(p[0]);
    const size_t len = lead.length;
    if (len <= 1)
        return len;
    if (n < len || p[1] < lead.low || p[1] > lead.high)
        return 0;
    for (size_t k = 2; k < len; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    return len;
}

bool IsNameByteUnit(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }

// Whether the unit at k of p (n units) is a lone surrogate.
bool IsLoneSurrogate(const char16_t* p, size_t n, size_t k) {
    const char16_t u = p[k];
    if (u >= 0xD800 && u <= 0xDBFF)
        return !(k + 1 < n && p[k + 1] >= 0xDC00 && p[k + 1] <= 0xDFFF);
    if (u >= 0xDC00 && u <= 0xDFFF)
        return !(k > 0 && p[k - 1] >= 0xD800 && p[k - 1] <= 0xDBFF);
    return false;
}

} // namespace

CStrW PathFromNameBytes(const char* bytes, size_t n) {
    std::u16string units;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t k = 0;
    while (k < n) {
        const size_t len = WellFormedLength(p + k, n - k);
        if (len == 0) {
            units.push_back(char16_t(0xDC00 + p[k]));
            ++k;
            continue;
        }
        size_t run = k + len; // the whole well-formed run at once
        while (run < n) {
            const size_t next = WellFormedLength(p + run, n - run);
            if (next == 0)
                break;
            run += next;
        }
        units += Utf8ToUtf16String(bytes + k, run - k);
        k = run;
    }
    CStrW out;
    out.Assign(units.data(), int(units.size()));
    return out;
}

CStrW PathFromNameBytes(const std::string& bytes) { return PathFromNameBytes(bytes.data(), bytes.size()); }

std::string NameBytesFromPath(const char16_t* p, size_t n) {
    std::string out;
    size_t start = 0;
    for (size_t k = 0; k <= n; ++k) {
        if (k < n && !(IsNameByteUnit(p[k]) && IsLoneSurrogate(p, n, k)))
            continue;
        out += Utf16ToUtf8String(p + start, k - start);
        if (k < n)
            out.push_back(char(p[k] - 0xDC00));
        start = k + 1;
    }
    return out;
}

std::string NameBytesFromPath(const CStrW& path) { return NameBytesFromPath(path.GetBuffer(), size_t(path.GetLength())); }

std::string NameBytesFromPath(const char16_t* path) {
    return path ? NameBytesFromPath(path, size_t(StrLenW(path))) : std::string();
}

int HasNonUtf8Bytes(const CStrW& path) {
    const char16_t* p = path.GetBuffer();
    const size_t n = size_t(path.GetLength());
    for (size_t k = 0; k < n; ++k)
        if (IsNameByteUnit(p[k]) && IsLoneSurrogate(p, n, k))
            return 1;
    return 0;
}

CStrW ShownPath(const CStrW& path) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    const char16_t* p = path.GetBuffer();
    const size_t n = size_t(path.GetLength());
    CStrW out;
    for (size_t k = 0; k < n; ++k) {
        if (IsNameByteUnit(p[k]) && IsLoneSurrogate(p, n, k)) {
            const unsigned byte = p[k] - 0xDC00u;
            const char16_t escaped[] = {u'\\', u'x', kHex[byte >> 4], kHex[byte & 15], 0};
            out.Append(escaped);
        } else {
            out.Append(p[k]);
        }
    }
    return out;
}

void GetModuleFolderW(CStrW& out) {
    out.Empty();
    std::string exe(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0 || static_cast<size_t>(n) >= exe.size())
        return;
    exe.resize(static_cast<size_t>(n));
    out = FromNative(exe);
    out.StripFileName();
}

CStrW& MakeTempFileNameW(CStrW& out, const CStrW& folder) {
    std::string path;
    if (MakeTempFile(path, ToNative(folder.GetBuffer())))
        out = FromNative(path);
    else
        out.Empty();
    return out;
}

CStrA& MakeTempFileNameA(CStrA& out, const CStrA& folder) {
    std::string path;
    MakeTempFile(path, ToNative(folder.GetBuffer()));
    out = path.c_str();
    return out;
}
