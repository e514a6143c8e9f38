// A file read into this program's own memory a piece at a time, for work that goes over a file another program may
// change meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "text/mappedfile.h"

// A regular file read with pread into buffers of this program's own. A mapping of a file faults (SIGBUS) on any of
// its pages that another program cuts away by shortening the file; this reader instead finds the file ended early
// and says that it was changed while it was read. What another program writes in place without shortening the file
// may be read as it stands: whoever must know reads the file's identity before and after.
class CFileReader {
  public:
    // Error() after a read that found the file shorter than it was when opened.
    static constexpr int kChanged = -1;
    // The size of ForEachPiece's pieces: a multiple of 64 KiB, small enough to stay in the processor's cache.
    static constexpr size_t kPieceBytes = size_t(256) << 10;

    CFileReader() = default;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;
    ~CFileReader() { Close(); }

    // Closes whatever is open, then opens the file at path (links followed; a named pipe is not waited for). false,
    // with Error() the system's error, when it cannot be opened or is no regular file (EINVAL).
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The file's size when it was opened; 0 when closed.
    uint64_t GetSize() const { return size_; }
    // The file's stamp when it was opened.
    const FileStamp& GetStamp() const { return stamp_; }
    // 0, the system's error of the step that failed, or kChanged.
    int Error() const { return error_; }

    // Reads the n bytes at `at` into dest; false when a read fails or the file ends before them (Error() tells
    // which).
    bool ReadAt(void* dest, size_t n, uint64_t at);
    // Whether the file ends at `at` (it has no byte there); false, with Error() kChanged, when it goes on.
    bool EndsAt(uint64_t at);
    // Reads the bytes [from, to) in order, a piece of at most kPieceBytes at a time (each but the last exactly that
    // long), and hands each to take(bytes, length, offset), which returns false to stop the reading there. false when
    // a read failed (Error() tells why); true when take stopped it or all was read.
    bool ForEachPiece(uint64_t from, uint64_t to,
                      const std::function<bool(const unsigned char*, size_t, uint64_t)>& take);

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
    int error_ = 0;
    FileStamp stamp_;
    std::unique_ptr<unsigned char[]> piece_;
};

// For tests: when set, called before each read of a CFileReader with the offset it reads at, so that a test can
// change the file at a known point of the reading. Set and cleared while no reader reads.
void SetFileReadHook(std::function<void(uint64_t at)> hook);
// For tests: when set, called before each CFileReader opens a file, with the path it opens, so that a test can change
// the file or the process's limits just before a given file is opened. Set and cleared while no reader opens.
void SetFileOpenHook(std::function<void(const char* path)> hook);
