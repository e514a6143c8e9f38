// Recoding a UTF-8 file to UTF-16 little-endian in place when it is opened, keeping the UTF-8 bytes as a backup.
#pragma once

#include <cstdint>
#include <string>

#include "editor/core/progress.h"
#include "text/str.h"

// The chunk size of the scan for the end of the text.
inline constexpr uint64_t kOpenRecodeChunk = uint64_t(1) << 26; // 64 MiB

// Where the UTF-8 text of size bytes ends. Chunks are cut after the first byte below 0x80 at or after each
// chunk-size step, so no character is split; a zero byte found by that search, or anywhere in the last chunk,
// ends the text before it.
uint64_t Utf8TextEnd(const unsigned char* bytes, uint64_t size, uint64_t chunk = kOpenRecodeChunk);

// True when every byte of the file at path is below 0x80 (a plain-ASCII text is UTF-8); false for a file that
// cannot be mapped, and for one that cannot be read or that another program cuts short while it is read: then
// *readError (when given) is the system's error or CFileReader::kChanged (else 0).
bool FileIsAscii(const CStrW& path, int* readError = nullptr);

// The name RecodeUtf8ForOpen keeps the original under when it recodes path now: the first of "<file>.bak",
// "<file>.2.bak", "<file>.3.bak" ... that names no file, where <file> is path, or the file a symbolic link at path
// leads to (the backup stands beside the file it keeps, in that file's folder).
CStrW OpenRecodeBackupPath(const CStrW& path);

// The question asked before a UTF-8 file is recoded at open. It names the backup when that is not "<path>.bak"
// (in full when it stands in another folder, beside the file a link leads to).
CStrW OpenRecodeQuestion(const CStrW& path);

// What tells that a name still leads to the same file, unchanged: the file's identity, its size, and the times of
// its last write and of its last change of status (which a write that sets the write time back still moves).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanoseconds = 0;
    int64_t ctimeSeconds = 0;
    int64_t ctimeNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file path leads to (links followed); false when there is none.
bool ReadFileIdentity(const std::string& path, FileIdentity& identity);

struct OpenRecodeResult {
    bool ok = false;
    CStrW backupPath;     // where the UTF-8 bytes are kept (on success; see below)
    FileIdentity recoded; // the recoded file as the recoding left it at the path (whenever backupPath is set)
    std::string reason;   // what failed, for the user (not made when noMemory)
    // It failed for want of memory (ENOMEM). The file is as it was, except where memory ran out (or another exception
    // ended the last step, said in reason) once the recoded file had taken its place and the original could not take
    // its name back: backupPath then names the backup that holds the original (else it is empty).
    bool noMemory = false;
};

// Recodes the UTF-8 file at path: its text (up to Utf8TextEnd) decoded to UTF-16 little-endian after the byte-order
// mark FF FE (which stands for a UTF-8 mark, and is written also when the text had none: UTF-16 text needs it to
// be read as XML); the encoding named by an XML declaration at the head of the text becomes "UTF-16". The recoded
// text goes to a new file beside it; the original then keeps its bytes, times and mode under the name
// OpenRecodeBackupPath gives ("<path>.bak", or "<path>.2.bak", "<path>.3.bak" ... when that name is taken: an
// existing backup is never replaced; beside the file a link at path leads to) and the recoded file takes the name
// (of the file a link at path leads to, the link staying a link). A file that starts with the byte-order mark of another
// encoding, a read-only file, and a file that another program changes or replaces while it is recoded, are refused
// (the text is read into memory of this program's own: a file cut short while it is read is such a file too).
// On any failure the file at path stays as it is, and no new file is left (but see OpenRecodeResult::noMemory). A
// gauge that runs out of memory or throws anything else at any of its calls is such a failure, said in the result:
// where it fails while the recoded file takes the file's place, or as it goes once the file is in place, the work
// ends first, then what it did is undone.
OpenRecodeResult RecodeUtf8ForOpen(const CStrW& path, Progress* progress = nullptr);

enum class PutBack {
    Done,    // the original holds its name again; the recoded file is gone
    Changed, // path no longer holds the recoded file as the recoding left it: nothing was changed
    Failed,  // the original could not take its name (error tells why): nothing was changed
};

// Gives the original back its name after a recoding (RecodeUtf8ForOpen) whose file was not opened: the backup
// takes the place of the recoded file, but only while path still leads to the recoded file as the recoding left it
// (recoded), so that a file another program put there or wrote meanwhile is never replaced.
PutBack PutBackRecodedOriginal(const CStrW& path, const CStrW& backup, const FileIdentity& recoded, int& error);
