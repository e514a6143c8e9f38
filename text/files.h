// File and path helpers: existence and size tests, whole-file text loading, atomic saves, appends to open files,
// folder creation, copying and moving with the source's times and mode, and path strings.
//
// Paths: "/" is the folder separator. UTF-16 paths (the W functions) are handed to the system as UTF-8; byte paths
// (the A functions) are UTF-8 already and passed through unchanged. Results are 1 for success and 0 for failure
// unless said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/matchresult.h"
#include "text/str.h"

// An open file of the system (a POSIX descriptor); the writers open their files and append through these helpers.
using FileHandle = int;
inline constexpr FileHandle INVALID_FILE_HANDLE = -1;

// Library-wide load settings (0 at start-up): the most UTF-16 units LoadTextFileW keeps (0 = no limit), and
// whether big-endian text is left unswapped (also by the packed texts).
extern uint32_t MaxLoadUnits;
extern int KeepByteOrder;

// Existence and size. A file is anything that exists and is not a folder; links are followed.
int FileExistsW(const char16_t* path);
int FileExistsStrW(const CStrW& path);
int FileExistsA(const char* path);
int FolderExistsW(const char16_t* path);
int FolderExistsA(const char* path);
// The size in bytes, or -1 when the path is missing, a folder or cannot be opened.
int64_t FileSizeW(const char16_t* path);
int64_t FileSizeA(const char* path);
// 1 when both are existing files of equal size and equal bytes (two empty files are identical).
int FilesIdenticalW(const char16_t* a, const char16_t* b);
int FilesIdenticalA(const char* a, const char* b);
// 1 when both paths name one file: the same device and inode, or, when either does not exist, the same directory
// entry (the folder resolved through its links, the last part as named). Each path is taken as it names once the
// saves have made its missing folders (MakeAbsoluteSavePath). Every decision of the library whether two names are
// one file (copying, moving) follows this one.
int IsSameFileW(const char16_t* a, const char16_t* b);
int IsSameFileA(const char* a, const char* b);

// Text files. LoadTextFileW reads a whole UTF-16 file (a leading FF FE dropped; FE FF dropped and the text swapped;
// without a mark swapped when GuessBigEndianUnits says so); an odd last byte becomes a unit of its own. A missing,
// unreadable or empty file, or one of 2^31 units or more, gives an empty text and 0 (with errno ENOMEM when no memory
// could be had for the text).
int LoadTextFileW(CStrW& dest, const char16_t* path);
// The lines of a UTF-16 text file as items; the number of lines, 0 on failure or for an empty text.
int ReadTextLines(CItemList& list, const char16_t* path);
// The lines of a text as items (what ReadTextLines gives for a file holding it); the number of lines.
int SplitTextLines(CItemList& list, const CStrW& text);
// Saves replace the file atomically: missing folders are created, the content goes to a new file in the target's
// folder, every write is checked and synced, and the new file is renamed over the target. On failure the target is
// untouched and nothing is left behind. A name the system refuses (a file under a file, a loop of links, a name
// ending in "/") fails with the system's error number before anything is made. SaveTextFileW/A write FF FE and the
// text's units little-endian.
int SaveTextFileW(const char16_t* path, const CStrW& text);
int SaveTextFileA(const char* path, const CStrW& text);
int SaveBytesFile(const char16_t* path, const CStrA& bytes);
// The streaming form of the saves above, for a file written in many pieces. Open prepares the target as the saves
// do (missing folders created, a link followed to its target, a folder or a file that may not be written refused)
// and creates a new file exclusively in the target's folder; Write checks every write; Commit gives the new file the
// target's mode (a new target the default mode), syncs it and renames it over the target. Until Commit succeeds the
// target is untouched; Discard, a failed step and the destructor remove the new file. After a failed step, Commit
// and Discard leave its error number in errno.
class CReplaceFileWriter {
  public:
    CReplaceFileWriter();
    CReplaceFileWriter(const CReplaceFileWriter&) = delete;
    CReplaceFileWriter& operator=(const CReplaceFileWriter&) = delete;
    ~CReplaceFileWriter();

    int OpenW(const char16_t* path);
    int OpenA(const char* path);
    bool IsOpen() const;
    // Appends bytes; 0 when nothing is open or the write fails (the writer stays open: Commit then fails too).
    int Write(const void* data, size_t bytes);
    // Syncs what is written so far, with the file's mode (a Commit with no write since then waits for nothing); 0
    // on failure (Commit then fails too).
    int Sync();
    int Commit();
    void Discard();

  private:
    struct State;
    State* state_ = nullptr;
    bool failed_ = false;
};

// The string's units, little-endian, at the handle's current position (no byte-order mark).
int WriteStrToFileHandle(const CStrW& text, FileHandle file);
// Moves to the end of the file and writes length bytes (-1 = up to the first zero byte).
int AppendToFile(FileHandle file, const char* data, int64_t length);

// Creates the folder and every missing parent. A path without a separator gives the result of creating it alone;
// otherwise the result is 1 and failures of the steps are ignored (the file creation that follows tells).
int CreateDirectoryPathW(const CStrW& path);
int CreateDirectoryPathW(const char16_t* path);
int CreateDirectoryPathA(const CStrA& path);
int CreateDirectoryPathA(const char* path);

// Copying keeps the source's mode and its access and modification times; the destination is replaced atomically.
// A destination ending in "/", naming an existing folder, or missing with a last part without '.', is a folder:
// the source's file name is appended (and the folder created). Copying a file onto itself (IsSameFileW) gives 0
// and writes nothing; onto an identical file, or into the folder it lies in, 1 without writing.
int CopyFileKeepTimesW(const char16_t* source, const char16_t* destination);
int CopyFileKeepTimesA(const char* source, const char* destination);
// Moving renames within one file system; across file systems, or between two names of one file, it copies (keeping
// times and mode), checks, then deletes the source. On any failure the source stays where it was. Moving a file onto
// its own name, however spelt (through a folder yet to be made, a link to its folder, "." or "//"), gives 0 and
// changes nothing: no folder is made, and the file keeps its name, bytes and times.
int MoveFileKeepTimesW(const char16_t* source, const char16_t* destination);
int MoveFileKeepTimesA(const char* source, const char* destination);

// Removes every double quote and makes the path absolute (from the current folder as the system holds it), naming
// the file the system names for the path: a ".." after an existing folder that may be searched is resolved through
// that folder's links (a link to a folder leads to its target's parent, as for every other program); at a ".." after
// anything else (a name that does not exist, a file, a link that leads nowhere, a loop of links, a folder that may
// not be searched) that ".." and everything after it stay as given, for the system to resolve or refuse when the
// file is used. "." parts and repeated "/" go, but a path that ends with "/" or "/." keeps a trailing "/" (it names
// no file). Nothing else is resolved: the last part stays as named, also when it is a link.
CStrW& MakeFullPath(CStrW& path);
// MakeFullPath keeping every character of the names, double quotes included.
CStrW& MakeAbsolutePath(CStrW& path);
// MakeAbsolutePath for a file to be written, whose missing folders the saves make: a ".." after a name that does not
// exist drops that name, since once the folder is made the ".." names its parent. The file so named is the one the
// save writes, and the one that is there (or not) before it is written.
CStrW& MakeAbsoluteSavePath(CStrW& path);
// File names as the system holds them (bytes) and as the library's paths: the one conversion between the two,
// which every function of the library that names a file by a path uses. A name that is well-formed UTF-8 gives its
// text. Each byte of a part that is not well-formed (always a byte of 0x80 or above) gives the lone surrogate
// U+DC00 + byte, so the path keeps every byte of the name and tells it from any UTF-8 name: no name stands for
// another. A name that comes from outside (a dialog, a drop, the command line, the environment, a folder listing)
// becomes a path here, and a path goes back to the system through NameBytesFromPath.
CStrW PathFromNameBytes(const char* bytes, size_t n);
CStrW PathFromNameBytes(const std::string& bytes);
// The bytes of such a path: UTF-8, with each lone surrogate U+DC80-U+DCFF written as its byte (other lone
// surrogates as U+FFFD). A null path gives "".
std::string NameBytesFromPath(const CStrW& path);
std::string NameBytesFromPath(const char16_t* path);
std::string NameBytesFromPath(const char16_t* path, size_t n);
// 1 when the path holds a byte of a name that is not UTF-8 (a lone surrogate U+DC80-U+DCFF).
int HasNonUtf8Bytes(const CStrW& path);
// The path as a message shows it: each byte that is not UTF-8 as "\xE9" (two upper-case hex digits).
CStrW ShownPath(const CStrW& path);
// The folder of the running program, with its trailing "/"; empty when it cannot be read.
void GetModuleFolderW(CStrW& out);
// Creates a new empty file with a unique name ending in ".tmp" in folder (the current folder when empty), never
// replacing an existing file, and sets out to its path; out is empty when no file could be created.
CStrW& MakeTempFileNameW(CStrW& out, const CStrW& folder);
CStrA& MakeTempFileNameA(CStrA& out, const CStrA& folder);

// 1 when UTF-16 text was most likely read in the wrong byte order: fewer units with only a low byte than units with
// only a high byte.
int GuessBigEndianUnits(const char16_t* units, uint32_t n);
