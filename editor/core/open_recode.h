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
// cannot be mapped.
bool FileIsAscii(const CStrW& path);

// The name RecodeUtf8ForOpen keeps the original under when it recodes path now: the first of "<path>.bak",
// "<path>.2.bak", "<path>.3.bak" ... that names no file.
CStrW OpenRecodeBackupPath(const CStrW& path);

// The question asked before a UTF-8 file is recoded at open. It names the backup when that is not "<path>.bak".
CStrW OpenRecodeQuestion(const CStrW& path);

struct OpenRecodeResult {
    bool ok = false;
    CStrW backupPath;   // where the UTF-8 bytes are kept (on success)
    std::string reason; // what failed, for the user
};

// Recodes the UTF-8 file at path: its text (up to Utf8TextEnd) decoded to UTF-16 little-endian, a UTF-8
// byte-order mark becoming FF FE and no mark added otherwise; the encoding named by an XML declaration at the
// head of the text becomes "UTF-16". The recoded text goes to a new file beside it; the
// original then keeps its bytes, times and mode under "<path>.bak" (or "<path>.2.bak", "<path>.3.bak" ... when
// that name is taken: an existing backup is never replaced) and the recoded file takes the name. A file that starts
// with the byte-order mark of another encoding, and a read-only file, are refused. On any failure the original
// stays under its own name, unchanged, and no new file is left.
OpenRecodeResult RecodeUtf8ForOpen(const CStrW& path, Progress* progress = nullptr);
