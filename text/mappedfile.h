// Read-only memory-mapped files and the line-indexed reader of mapped UTF-16 files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/str.h"

// What tells one state of a file from another: its device and inode, its size, and the times of its last write and
// of its last change of status. A program that writes a file in place and puts the write time back still moves the
// change time; so do a rename, a new link, and a change of owner or mode.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanoseconds = 0;
    int64_t ctimeSeconds = 0;
    int64_t ctimeNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at path (links followed); false when the file cannot be found.
bool ReadFileStamp(const char* path, FileStamp& stamp);
// The stamp of a file's status.
FileStamp MakeFileStamp(const struct stat& st);
// After this program has given the file that stamp stands for its mode, or renamed it into place at path: stamp
// becomes the file's stamp now, whose change time those steps moved, while path still leads to that file with the
// same size and write time. Otherwise (another program's file at path, or none) stamp stays as it was, so whoever
// compares it later finds the file changed.
void RestampOwnFile(const char* path, FileStamp& stamp);

class CPrivateText;

// A whole file mapped read-only. Sizes are 64-bit, but positions elsewhere are 32-bit unit indexes, so a
// file of kMaxMappedBytes or more (2^31 UTF-16 units) is refused as a file that cannot be mapped; so is an
// empty file, a folder and anything else that is no regular file.
class CMappedFile {
  public:
    static constexpr uint64_t kMaxMappedBytes = uint64_t(1) << 32;

    CMappedFile() = default;
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;
    ~CMappedFile() { Close(); }

    // Closes whatever is open, then opens and maps the file; returns the view, or null with the object
    // closed and Error() telling why. OpenW takes a UTF-16 path, OpenA a UTF-8 byte path. The view shows the file
    // as it stands: reading a page that another program has cut away by shortening the file meanwhile faults
    // (SIGBUS), so a file that other programs may change is read with OpenCopyA or a CFileReader
    // (text/filereader.h) instead.
    const void* OpenW(const char16_t* path);
    const void* OpenA(const char* path);
    // The same, but the bytes are read into private memory: no later change of the file by another program
    // (rewritten in place, shortened, emptied) changes what the view shows, and GetStamp tells the file's state
    // as it was read. A file that changes while it is read is refused.
    const void* OpenCopyW(const char16_t* path);
    const void* OpenCopyA(const char* path);
    // Takes the first `bytes` bytes of text as the view, read-only from now on, as the copy of a file whose state
    // was stamp; text is left empty and the unused rest of its memory given back. false (this closed, text as it
    // was) when bytes is 0 or above the memory text holds, or more than a mapping may hold.
    bool Adopt(CPrivateText& text, uint64_t bytes, const FileStamp& stamp);
    // Takes over what other holds (other is closed afterwards); what this held is closed first.
    void Take(CMappedFile& other);
    void Close();

    // Writes the whole view to path, replacing the file atomically (a temporary file beside it, synced,
    // then renamed over it). 1 on success; 0 when nothing is mapped or any step fails, and then an
    // existing file at path is left as it was.
    int WriteToW(const char16_t* path) const;
    int WriteToA(const char* path) const;

    const void* GetView() const { return view_; }
    uint64_t GetSize() const { return size_; } // in bytes; 0 when closed
    bool IsOpen() const { return view_ != nullptr; }
    // After OpenCopyA, the file's stamp when it was read; else the default stamp.
    const FileStamp& GetStamp() const { return stamp_; }
    // Why the last open gave no view: the system's error of the step that failed (ENOMEM: no memory or address
    // space for the view), kEmpty for an empty file, EFBIG for one too large, EISDIR for a folder, EINVAL for
    // anything else that is no regular file, kChanged for a copy of a file that changed while it was read; 0 after
    // an open that succeeded.
    static constexpr int kChanged = -1; // as CFileReader::kChanged
    static constexpr int kEmpty = -2;
    int Error() const { return error_; }

  private:
    const void* view_ = nullptr;
    uint64_t size_ = 0;
    uint64_t mappedBytes_ = 0; // of an adopted text: its pages; else 0 (size_ bytes are mapped)
    FileStamp stamp_;
    int error_ = 0;
};

// Private memory that a file's text is written into before a CMappedFile takes it as its view (Adopt). Huge
// pages are asked for and every page is faulted in ahead, in one call: faulting the pages of a large copy one at
// a time as it is written costs several times more than writing it.
class CPrivateText {
  public:
    CPrivateText() = default;
    CPrivateText(const CPrivateText&) = delete;
    CPrivateText& operator=(const CPrivateText&) = delete;
    ~CPrivateText() { Release(); }

    // Room for at least bytes, keeping what is written; false (nothing changed) when no memory can be had. Without
    // prefault the new memory is faulted in as it is written.
    bool Reserve(uint64_t bytes, bool prefault = true);
    void Release();
    char16_t* GetUnits() const { return static_cast<char16_t*>(data_); }
    uint64_t GetCapacity() const { return capacity_; }

  private:
    friend class CMappedFile;
    void* data_ = nullptr;
    uint64_t capacity_ = 0;
};

// One line of a mapped UTF-16 file: the position of its first unit, counted in units from the start of
// the view (a byte-order mark is unit 0), and its number of units without the line break.
struct LineSpan {
    int32_t start = 0;
    int32_t length = 0;
};

// The line index: one contiguous array of spans, in file order. Its storage is anonymous memory grown in
// place, so it never holds more than the spans themselves (rounded up to a page) once indexing ends.
class CLineSpanArray {
  public:
    CLineSpanArray() = default;
    CLineSpanArray(const CLineSpanArray&) = delete;
    CLineSpanArray& operator=(const CLineSpanArray&) = delete;
    ~CLineSpanArray() { RemoveAll(); }

    int GetCount() const { return int(count_); }
    // Span i; -1 means the last; any other index outside the array gives the spare span {0, 0}.
    const LineSpan& ElementAt(int i) const;
    const LineSpan* GetData() const { return data_; }
    size_t GetCapacityBytes() const { return capacityBytes_; }

    void RemoveAll();
    // Appends a span; false when no memory can be had.
    bool Add(int32_t start, int32_t length) {
        if (count_ == capacity_ && !Grow()) return false;
        data_[count_++] = LineSpan{start, length};
        return true;
    }
    // Makes the array hold count spans whose values the caller writes next, through GetSpans (what it held is freed
    // first); their pages are faulted in as they are written. false, with the array empty, when no memory can be had.
    bool Allocate(size_t count);
    LineSpan* GetSpans() { return data_; }
    // Gives back the unused tail of the storage.
    void Shrink();
    // Takes over the spans of other (other is empty afterwards); what this held is freed first.
    void Take(CLineSpanArray& other);

  private:
    bool Grow();
    LineSpan* data_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
    size_t capacityBytes_ = 0;
};

// A UTF-16 little-endian file with an index of its lines, read whole into private memory (CMappedFile::OpenCopyA),
// so nothing another program does to the file changes it while it is open.
class CMappedLineReader {
  public:
    CMappedLineReader() = default;
    explicit CMappedLineReader(const char* path) { Open(path); }
    CMappedLineReader(const CMappedLineReader&) = delete;
    CMappedLineReader& operator=(const CMappedLineReader&) = delete;
    ~CMappedLineReader() { Close(); }

    // Closes the reader, reads the file and indexes its lines; returns the view, or null with the reader
    // closed and no lines (a missing, unreadable, empty or too large file, or one changed while it was read). A leading U+FEFF is skipped;
    // the lines are cut by LibraryLineEndStyle, taken as CR LF when it is LineEndNone and the text
    // holds a CR LF pair. Memory that cannot be had for the copy or the index throws std::bad_alloc, the reader
    // closed, as the other allocations of a load do.
    const void* Open(const char16_t* path);
    const void* Open(const char* path);
    // Takes over the text that file holds (a copy made by its Adopt or OpenCopyA; file is closed afterwards) and
    // indexes its lines as Open does (throwing as it does), or takes lines as its index when they are given (lines
    // is then emptied); null, with the reader closed, when file holds nothing.
    const void* Open(CMappedFile& file, CLineSpanArray* lines = nullptr);
    void Close();

    const void* GetView() const { return file_.GetView(); }
    uint64_t GetSize() const { return file_.GetSize(); }
    const char16_t* GetUnits() const { return static_cast<const char16_t*>(file_.GetView()); }
    uint32_t GetUnitCount() const { return uint32_t(file_.GetSize() / 2); }
    // The file's stamp when it was read.
    const FileStamp& GetStamp() const { return file_.GetStamp(); }

    int GetLineCount() const { return lines_.GetCount(); }
    const CLineSpanArray& GetLines() const { return lines_; }
    // Line i (-1 = the last) without its break, assigned to out; an index out of range gives "".
    CStrW& GetLine(int i, CStrW& out) const;
    CStrW GetLineCopy(int i) const;
    CStrW GetFirstLine() const { return GetLineCopy(0); }
    // Why the last Open of a path gave no view: the copy's CMappedFile::Error() (an error of the system, kEmpty,
    // EFBIG, kChanged); 0 after an Open that gave one, and after Close.
    int Error() const { return file_.Error(); }

  private:
    const void* Index();
    CMappedFile file_;
    CLineSpanArray lines_;
};
