// Read-only file mappings and the line index of mapped UTF-16 files.
#include "text/mappedfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/replacefile.h"
#include "text/filereader.h"
#include "text/files.h"
#include "text/encoding.h"
#include "text/lineend.h"
#include "text/ptrarray.h"

// The reader casts mapped bytes straight to char16_t and compares unit 0 with 0xFEFF, so a
// big-endian host would see every unit byte-swapped; the build stops here instead.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the reader takes mapped UTF-16LE units as they are");

namespace {

// Replaces the file at path by the n bytes at data, atomically. A symbolic link is followed to its file; an
// existing file keeps its mode; anything but a regular file, and a file the user may not write, is left alone.
int ReplaceFileWith(const char* path, const void* data, uint64_t n) {
    // A null or empty path writes nothing and gives 0, as a failed write does.
    if (!path || !*path) return 0;
    std::string target = path;
    struct stat st {};
    // lstat rather than stat, so a symbolic link is seen as a link; when lstat fails, exists is
    // false and a new file is made with platform::NewFileMode.
    const bool exists = lstat(path, &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        // A dangling link makes realpath fail, so nothing is written; otherwise the rename lands
        // on the link's final file and the link itself stays.
        char* real = realpath(path, nullptr);
        if (!real) return 0;
        target = real;
        free(real);
        // st is refreshed with the target's status, so the checks below judge the file and not the
        // link.
        if (stat(target.c_str(), &st) != 0) return 0;
    }
    if (exists && (!S_ISREG(st.st_mode) || !platform::MayReplace(target))) return 0;
    platform::ReplacementFile out(target);
    if (!out.Write(data, size_t(n))) return 0;
    // Only the permission bits (07777) are carried over; the file-type bits of st_mode are
    // dropped.
    return out.Commit(exists ? st.st_mode & 07777 : platform::NewFileMode()) ? 1 : 0;
}

// Opens path for reading without waiting on a FIFO (it is refused later as no regular file); -1 on failure.
int OpenForReading(const char* path) {
    if (!path || !*path) return -1;
    // O_NONBLOCK keeps open from waiting for a writer on a FIFO; O_NOCTTY keeps a terminal device
    // from becoming the controlling terminal.
    return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

bool MappableSize(const struct stat& st) {
    // The bound is 2^32 bytes, that is 2^31 UTF-16 units, so each unit index fits the int32_t
    // fields of LineSpan; a file of exactly 4294967296 bytes is refused.
    return S_ISREG(st.st_mode) && st.st_size > 0 && uint64_t(st.st_size) < CMappedFile::kMaxMappedBytes;
}

// n bytes of private anonymous memory in huge pages where the kernel has them (asked for the whole mapping, which
// keeps it one mapping as it grows), faulted in when prefault; MAP_FAILED when there is no memory.
void* MapPrivate(size_t n, bool prefault = true) {
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return p;
    // The result of madvise is not checked: the mapping is usable whether or not huge pages are
    // granted.
    madvise(p, n, MADV_HUGEPAGE);
    if (prefault) PrefaultBlock(p, n);
    return p;
}

} // namespace

bool CPrivateText::Reserve(uint64_t bytes, bool prefault) {
    if (bytes <= capacity_) return true;
    // Requests of 2^62 bytes or more fail at once, before any growth or rounding arithmetic is
    // done on them.
    if (bytes >= (uint64_t(1) << 62)) return false;
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    // Growth is at least half the current capacity, so many small Reserves remap only a few times;
    // with 4096-byte pages, capacity 8192 and Reserve(9000) give want 12288, already page-aligned.
    uint64_t want = std::max<uint64_t>(bytes, capacity_ + capacity_ / 2);
    want = (want + page - 1) / page * page;
    // The first call maps fresh memory; later calls mremap, which keeps the written bytes but may
    // move them, so pointers from an earlier GetUnits can go stale.
    void* p = data_ ? mremap(data_, size_t(capacity_), size_t(want), MREMAP_MAYMOVE) : MapPrivate(size_t(want), prefault);
    if (p == MAP_FAILED) return false;
    // A fresh mapping was already prefaulted inside MapPrivate; after a remap only the added tail,
    // from the old capacity up to want, still needs faulting in.
    if (data_ && prefault) PrefaultBlock(static_cast<char*>(p) + capacity_, size_t(want - capacity_));
    data_ = p;
    capacity_ = want;
    return true;
}

void CPrivateText::Release() {
    // capacity_ is the whole page-rounded length that was mapped or remapped.
    if (data_) munmap(data_, size_t(capacity_));
    data_ = nullptr;
    capacity_ = 0;
}

FileStamp MakeFileStamp(const struct stat& st) {
    // The values follow the declaration order of FileStamp's fields, which this aggregate
    // initialisation depends on.
    return FileStamp{uint64_t(st.st_dev),        uint64_t(st.st_ino),         int64_t(st.st_size),
                     int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec), int64_t(st.st_ctim.tv_sec),
                     int64_t(st.st_ctim.tv_nsec)};
}

bool ReadFileStamp(const char* path, FileStamp& stamp) {
    struct stat st {};
    if (!path || stat(path, &st) != 0) return false;
    stamp = MakeFileStamp(st);
    return true;
}

void RestampOwnFile(const char* path, FileStamp& stamp) {
    FileStamp now;
    // A file that cannot be stat'ed leaves stamp as it was, so a later comparison reports a
    // change.
    if (!ReadFileStamp(path, now))
        return;
    FileStamp sameChange = now;
    // Only the change time is copied from the old stamp, so sameChange equals stamp only when
    // device, inode, size and write time are all unchanged; a chmod by this program passes, while
    // a rewrite by another program that also changes the size or write time does not.
    sameChange.ctimeSeconds = stamp.ctimeSeconds;
    sameChange.ctimeNanoseconds = stamp.ctimeNanoseconds;
    if (sameChange == stamp)
        stamp = now;
}

const void* CMappedFile::OpenW(const char16_t* path) {
    Close();
    if (!path) {
        // A null UTF-16 path is reported as ENOENT without touching the file system.
        error_ = ENOENT;
        return nullptr;
    }
    return OpenA(NameBytesFromPath(path).c_str());
}

const void* CMappedFile::OpenA(const char* path) {
    // Close also clears error_, so a successful open leaves Error() at 0.
    Close();
    const int fd = OpenForReading(path);
    if (fd < 0) {
        // open sets errno; a null or empty path was refused by OpenForReading without a system
        // call, so it is reported as ENOENT instead.
        error_ = path && *path ? errno : ENOENT;
        return nullptr;
    }
    struct stat st {};
    void* view = MAP_FAILED;
    // For an unmappable file the error follows the checks in order: folder EISDIR, other
    // non-regular EINVAL, size 0 kEmpty, otherwise too large, EFBIG.
    if (fstat(fd, &st) != 0)
        error_ = errno;
    else if (!MappableSize(st))
        error_ = S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : st.st_size == 0 ? kEmpty : EFBIG;
    else if ((view = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)) == MAP_FAILED)
        error_ = errno;
    // The descriptor is closed on every path, whichever step failed.
    close(fd); // the mapping keeps the file
    // view is still MAP_FAILED when fstat or the size check failed, since mmap was then never
    // called.
    if (view == MAP_FAILED) return nullptr;
    view_ = view;
    // mappedBytes_ stays 0 from Close, so Close later unmaps size_ bytes.
    size_ = uint64_t(st.st_size);
    return view_;
}

const void* CMappedFile::OpenCopyW(const char16_t* path) {
    Close();
    if (!path) {
        error_ = ENOENT;
        return nullptr;
    }
    return OpenCopyA(NameBytesFromPath(path).c_str());
}

// Keeping the two codes equal lets file.Error() be passed through below unchanged.
static_assert(CMappedFile::kChanged == CFileReader::kChanged);

const void* CMappedFile::OpenCopyA(const char* path) {
    Close();
    CFileReader file;
    if (!file.Open(path)) {
        error_ = file.Error();
        return nullptr;
    }
    if (file.GetSize() == 0 || file.GetSize() >= kMaxMappedBytes) {
        error_ = file.GetSize() == 0 ? kEmpty : EFBIG;
        return nullptr;
    }
    // Anonymous memory, so that Close unmaps a copy as it unmaps a mapping; read-only once filled.
    const size_t n = size_t(file.GetSize());
    void* view = MapPrivate(n);
    if (view == MAP_FAILED) {
        error_ = errno;
        return nullptr;
    }
    // On any failure the copy is unmapped and the error is the reader's own when it set one, else
    // errno from mprotect.
    if (!file.ReadAt(view, n, 0) || !file.EndsAt(n) || mprotect(view, n, PROT_READ) != 0) {
        error_ = file.Error() != 0 ? file.Error() : errno;
        munmap(view, n);
        return nullptr;
    }
    view_ = view;
    size_ = n;
    stamp_ = file.GetStamp();
    return view_;
}

bool CMappedFile::Adopt(CPrivateText& text, uint64_t bytes, const FileStamp& stamp) {
    Close();
    // Close has already run, so on false this object is closed while text still owns its memory.
    if (bytes == 0 || bytes > text.capacity_ || bytes >= kMaxMappedBytes) return false;
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    // munmap and mprotect work on whole pages: with 4096-byte pages, bytes 5000 give used 8192,
    // and from a 16384-byte capacity the last 8192 bytes are unmapped.
    const uint64_t used = (bytes + page - 1) / page * page;
    char* const data = static_cast<char*>(text.data_);
    if (used < text.capacity_) munmap(data + used, size_t(text.capacity_ - used));
    mprotect(data, size_t(used), PROT_READ);
    // text gives up its pointer, so its destructor will not unmap pages this object now owns.
    text.data_ = nullptr;
    text.capacity_ = 0;
    view_ = data;
    size_ = bytes;
    // Recorded so Close unmaps every kept page, not only the size_ bytes of text.
    mappedBytes_ = used;
    stamp_ = stamp;
    return true;
}

void CMappedFile::Take(CMappedFile& other) {
    // Without this guard, Close would unmap the view before it was copied from itself.
    if (&other == this) return;
    Close();
    view_ = other.view_;
    size_ = other.size_;
    mappedBytes_ = other.mappedBytes_;
    stamp_ = other.stamp_;
    other.view_ = nullptr;
    // other is cleared, so its destructor does not unmap the pages now owned here.
    other.mappedBytes_ = other.size_ = 0;
    other.stamp_ = FileStamp{};
}

void CMappedFile::Close() {
    // An adopted text unmaps its kept pages; a file mapping or a copy unmaps size_ bytes.
    if (view_) munmap(const_cast<void*>(view_), size_t(mappedBytes_ ? mappedBytes_ : size_));
    view_ = nullptr;
    size_ = mappedBytes_ = 0;
    stamp_ = FileStamp{};
    error_ = 0;
}

int CMappedFile::WriteToA(const char* path) const {
    if (!view_) return 0;
    return ReplaceFileWith(path, view_, size_);
}

int CMappedFile::WriteToW(const char16_t* path) const {
    if (!view_ || !path) return 0;
    return ReplaceFileWith(NameBytesFromPath(path).c_str(), view_, size_);
}

// ---- line index ----

namespace {
// A static, so the reference ElementAt returns for an index out of range stays valid.
const LineSpan kSpareSpan{0, 0};
size_t PageSize() {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}
} // namespace

const LineSpan& CLineSpanArray::ElementAt(int i) const {
    // With an empty array, -1 becomes -1 again and falls through to the spare span.
    if (i == -1) i = int(count_) - 1;
    if (i < 0 || size_t(i) >= count_) return kSpareSpan;
    return data_[i];
}

bool CLineSpanArray::Grow() {
    // Byte capacity doubles from one page, so it always stays a whole number of pages.
    const size_t newBytes = capacityBytes_ ? capacityBytes_ * 2 : PageSize();
    void* p = data_ ? mremap(data_, capacityBytes_, newBytes, MREMAP_MAYMOVE) : MapPrivate(newBytes, false);
    if (p == MAP_FAILED) return false;
    // For the first block capacityBytes_ is still 0, so the whole block is faulted in here.
    PrefaultBlock(static_cast<char*>(p) + capacityBytes_, newBytes - capacityBytes_); // the spans fill it in order
    data_ = static_cast<LineSpan*>(p);
    capacityBytes_ = newBytes;
    // With 8-byte spans, one 4096-byte page holds 512 spans and the next growth to 8192 bytes
    // holds 1024.
    capacity_ = newBytes / sizeof(LineSpan);
    return true;
}

bool CLineSpanArray::Allocate(size_t count) {
    RemoveAll();
    if (count == 0) return true;
    // Rejects counts whose byte size, with room for page rounding, would overflow size_t.
    if (count > SIZE_MAX / (2 * sizeof(LineSpan))) return false;
    const size_t page = PageSize();
    // With 4096-byte pages, 1000 spans take 8000 bytes, rounded up to 8192, a capacity of 1024
    // spans.
    const size_t bytes = (count * sizeof(LineSpan) + page - 1) / page * page;
    void* p = MapPrivate(bytes, false);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<LineSpan*>(p);
    // The spans count as present at once; fresh anonymous pages read as zero until the caller
    // writes them.
    count_ = count;
    capacityBytes_ = bytes;
    capacity_ = bytes / sizeof(LineSpan);
    return true;
}

void CLineSpanArray::Shrink() {
    if (!data_) return;
    if (count_ == 0) {
        RemoveAll();
        return;
    }
    const size_t page = PageSize();
    const size_t need = (count_ * sizeof(LineSpan) + page - 1) / page * page;
    // Only whole pages past the last span go back; if munmap fails, the recorded capacity stays as
    // it was. For example 1000 spans in 16384 bytes keep 8192 bytes.
    if (need < capacityBytes_ && munmap(reinterpret_cast<char*>(data_) + need, capacityBytes_ - need) == 0) {
        capacityBytes_ = need;
        capacity_ = need / sizeof(LineSpan);
    }
}

void CLineSpanArray::Take(CLineSpanArray& other) {
    if (&other == this) return;
    RemoveAll();
    data_ = other.data_;
    count_ = other.count_;
    capacity_ = other.capacity_;
    capacityBytes_ = other.capacityBytes_;
    other.data_ = nullptr;
    other.count_ = other.capacity_ = other.capacityBytes_ = 0;
}

void CLineSpanArray::RemoveAll() {
    if (data_) munmap(data_, capacityBytes_);
    data_ = nullptr;
    count_ = capacity_ = capacityBytes_ = 0;
}

// ---- reader ----

const void* CMappedLineReader::Open(const char16_t* path) {
    Close();
    if (!path) return nullptr;
    return Open(NameBytesFromPath(path).c_str());
}

const void* CMappedLineReader::Open(const char* path) {
    Close();
    if (!file_.OpenCopyA(path)) {
        // Only ENOMEM becomes an exception; any other failure returns null with Error() kept from
        // the copy.
        if (file_.Error() == ENOMEM) throw std::bad_alloc();
        return nullptr;
    }
    return Index();
}

const void* CMappedLineReader::Open(CMappedFile& file, CLineSpanArray* lines) {
    Close();
    file_.Take(file);
    // After Take the given file is closed; a null view here means it held nothing.
    if (!file_.GetView()) return nullptr;
    if (!lines) return Index();
    lines_.Take(*lines);
    return GetView();
}

void CMappedLineReader::Close() {
    file_.Close();
    lines_.RemoveAll();
}

const void* CMappedLineReader::Index() {
    const char16_t* units = GetUnits();
    const int64_t n = GetUnitCount(); // a trailing odd byte is ignored
    // A leading byte-order mark is skipped for the walk, but starts are still taken from units, so
    // it stays unit 0 and the first line starts at unit 1.
    const int64_t first = (n >= 1 && units[0] == 0xFEFF) ? 1 : 0;
    const char16_t* text = units + first;
    bool failed = false;
    WalkLines(text, n - first, LineWalkStyle(text, n - first), [&](const char16_t* start, int64_t length) {
        // Once an Add fails the walk goes on, but failed stays true; the int32_t casts fit because
        // files of 2^31 units or more are refused.
        failed |= !lines_.Add(int32_t(start - units), int32_t(length));
    });
    if (failed) {
        // The partial index and the copy are freed before the exception leaves.
        Close();
        throw std::bad_alloc();
    }
    lines_.Shrink();
    return GetView();
}

CStrW& CMappedLineReader::GetLine(int i, CStrW& out) const {
    const LineSpan& span = lines_.ElementAt(i);
    // An empty line or an index out of range leaves out empty without reading the view.
    if (span.length == 0)
        out.Empty();
    else
        out.Assign(GetUnits() + span.start, span.length);
    return out;
}

CStrW CMappedLineReader::GetLineCopy(int i) const {
    const LineSpan& span = lines_.ElementAt(i);
    if (span.length == 0) return CStrW();
    return CStrW(GetUnits() + span.start, 0, span.length);
}
