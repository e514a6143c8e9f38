// Read-only file mappings and the line index of mapped UTF-16 files.
#include "text/mappedfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/encoding.h"
#include "text/lineend.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the reader takes mapped UTF-16LE units as they are");

namespace {

// A UTF-16 path as the UTF-8 bytes the file system takes (a lone surrogate becomes U+FFFD).
std::string Utf8Path(const char16_t* path) {
    const size_t n = size_t(StrLenW(path));
    std::string out(3 * n, '\0');
    out.resize(Utf16ToUtf8(path, n, out.data()));
    return out;
}

bool WriteAll(int fd, const char* p, uint64_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, size_t(n < (uint64_t(1) << 30) ? n : (uint64_t(1) << 30)));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= uint64_t(w);
    }
    return true;
}

// Replaces the file at path by the n bytes at data: a temporary file created exclusively in the same
// folder is written, synced and renamed over the target. A symbolic link is followed to its file.
int ReplaceFileWith(const char* path, const void* data, uint64_t n) {
    if (!path || !*path) return 0;
    std::string target = path;
    struct stat st {};
    const bool exists = lstat(path, &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char* real = realpath(path, nullptr);
        if (!real) return 0;
        target = real;
        free(real);
        if (stat(target.c_str(), &st) != 0) return 0;
    }
    if (exists && !S_ISREG(st.st_mode)) return 0;

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        uint64_t r = 0;
        if (getrandom(&r, sizeof r, 0) != sizeof r) r = uint64_t(getpid()) * 2654435761u + uint64_t(attempt);
        static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        temp = target + ".tmp";
        for (int i = 0; i < 8; ++i, r /= 36) temp += digits[r % 36];
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return 0;
    }
    if (fd < 0) return 0;
    bool ok = WriteAll(fd, static_cast<const char*>(data), n);
    if (ok && exists) ok = fchmod(fd, st.st_mode & 07777) == 0;
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok ? 1 : 0;
}

} // namespace

const void* CMappedFile::OpenW(const char16_t* path) {
    Close();
    if (!path) return nullptr;
    return OpenA(Utf8Path(path).c_str());
}

const void* CMappedFile::OpenA(const char* path) {
    Close();
    if (!path || !*path) return nullptr;
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below as no regular file.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* view = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && uint64_t(st.st_size) < kMaxMappedBytes)
        view = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd); // the mapping keeps the file
    if (view == MAP_FAILED) return nullptr;
    view_ = view;
    size_ = uint64_t(st.st_size);
    return view_;
}

void CMappedFile::Close() {
    if (view_) munmap(const_cast<void*>(view_), size_t(size_));
    view_ = nullptr;
    size_ = 0;
}

int CMappedFile::WriteToA(const char* path) const {
    if (!view_) return 0;
    return ReplaceFileWith(path, view_, size_);
}

int CMappedFile::WriteToW(const char16_t* path) const {
    if (!view_ || !path) return 0;
    return ReplaceFileWith(Utf8Path(path).c_str(), view_, size_);
}

// ---- line index ----

namespace {
const LineSpan kSpareSpan{0, 0};
size_t PageSize() {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}
} // namespace

const LineSpan& CLineSpanArray::ElementAt(int i) const {
    if (i == -1) i = int(count_) - 1;
    if (i < 0 || size_t(i) >= count_) return kSpareSpan;
    return data_[i];
}

bool CLineSpanArray::Grow() {
    const size_t newBytes = capacityBytes_ ? capacityBytes_ * 2 : PageSize();
    void* p = data_ ? mremap(data_, capacityBytes_, newBytes, MREMAP_MAYMOVE)
                    : mmap(nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<LineSpan*>(p);
    capacityBytes_ = newBytes;
    capacity_ = newBytes / sizeof(LineSpan);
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
    if (need < capacityBytes_ && munmap(reinterpret_cast<char*>(data_) + need, capacityBytes_ - need) == 0) {
        capacityBytes_ = need;
        capacity_ = need / sizeof(LineSpan);
    }
}

void CLineSpanArray::RemoveAll() {
    if (data_) munmap(data_, capacityBytes_);
    data_ = nullptr;
    count_ = capacity_ = capacityBytes_ = 0;
}

// ---- reader ----

const void* CMappedLineReader::Open(const char16_t* path) {
    Close();
    if (!file_.OpenW(path)) return nullptr;
    return Index();
}

const void* CMappedLineReader::Open(const char* path) {
    Close();
    if (!file_.OpenA(path)) return nullptr;
    return Index();
}

void CMappedLineReader::Close() {
    file_.Close();
    lines_.RemoveAll();
}

const void* CMappedLineReader::Index() {
    const char16_t* units = GetUnits();
    const int64_t n = GetUnitCount(); // a trailing odd byte is ignored
    const int64_t first = (n >= 1 && units[0] == 0xFEFF) ? 1 : 0;
    const char16_t* text = units + first;
    bool failed = false;
    WalkLines(text, n - first, LineWalkStyle(text, n - first), [&](const char16_t* start, int64_t length) {
        failed |= !lines_.Add(int32_t(start - units), int32_t(length));
    });
    if (failed) {
        Close();
        return nullptr;
    }
    lines_.Shrink();
    return GetView();
}

CStrW& CMappedLineReader::GetLine(int i, CStrW& out) const {
    const LineSpan& span = lines_.ElementAt(i);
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
