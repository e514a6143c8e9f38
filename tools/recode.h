// Recoding of one file between UTF-8 and UTF-16 little-endian, streamed in bounded chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "text/str.h"

// Direction values, as Tarnwick stores them.
inline constexpr int RecodeUtf8ToUtf16 = 0;
inline constexpr int RecodeUtf16ToUtf8 = 1;

// Bytes read per UTF-8 chunk, units per UTF-16 chunk, and the pending-output threshold.
inline constexpr int RecodeChunk = 1000000;

// Bytes at the head of the source whose encoding is classified before recoding (even: a UTF-16 head stays whole
// units).
inline constexpr size_t RecodeDetectHead = 65536;

struct RecodeResult {
    bool ok = false;
    std::string reason;        // what went wrong, for the user; empty on success
    uint64_t invalidBytes = 0; // UTF-8 input bytes that were not valid UTF-8 and became U+FFFD
    uint64_t invalidUnits = 0; // UTF-16 input units that were lone surrogates and became U+FFFD
    bool droppedByte = false;  // the UTF-16 input had an odd number of bytes: the last one was left out
};

// Called when both files are open and the byte-order mark step is done (started), and once the recoded file has
// taken the target's place (finished). Either may be empty. What started throws is taken as the recoding's own
// failure (memory short in it leaves the target as it was); what finished throws leaves RecodeFile with the target
// recoded, so that a caller which finds memory short after finished was called knows the work was done.
struct RecodeHooks {
    std::function<void()> started;
    std::function<void()> finished;
};

// Recodes the file at `source` into `target` (UTF-8 paths). The source is opened read-only and must exist;
// the target is replaced atomically only when everything was written, and is left as it was on failure. A target
// the user may not write is refused before anything is written, as the shell's ">" refuses it.
// A target that names the source file itself, and a source in another encoding than the direction reads
// (ForeignEncodingReason of its head), are refused before anything is written. When the text starts (after
// the byte-order mark) with an XML declaration that holds an encoding pseudo-attribute, its value becomes the
// encoding written ("UTF-16" or "UTF-8", the quotes kept); nothing else of the text changes. Memory that runs short
// is said to MemoryRanShort before anything more is made, and then as "Not enough memory to recode "source"."
RecodeResult RecodeFile(const std::string& source, const std::string& target, int direction,
                        const RecodeHooks& hooks = {});

// Why a text whose first n bytes are head cannot be read in the direction: the byte-order mark of another encoding
// than the one the direction reads (FE FF or FF FE when reading UTF-8; FE FF or EF BB BF when reading UTF-16
// little-endian; a UTF-32 mark in either), named in the message; empty when the head holds no such mark.
std::string ForeignMarkReason(const unsigned char* head, size_t n, int direction);

// Why a text whose first n bytes are head is not in the encoding the direction reads: a foreign byte-order mark
// (ForeignMarkReason), or else, by the classification of the head (DetectTextEncoding), UTF-8 text (plain ASCII
// included) when reading UTF-16 little-endian, UTF-16 when reading UTF-8, and UTF-32 in either direction; empty when
// the text can be read. A head that holds a zero byte is never called UTF-8, one without a zero byte never UTF-16 or
// UTF-32 (text without U+0000 has a zero byte in every ASCII character of those forms and none in UTF-8).
std::string ForeignEncodingReason(const unsigned char* head, size_t n, int direction);

// What a run that replaced invalidBytes bytes of invalid UTF-8 tells the user; empty when there were none.
std::string InvalidBytesNote(uint64_t invalidBytes);

// What a UTF-16 run that replaced invalidUnits lone surrogates (a pair the file's end cuts leaves one) and, with
// droppedByte, left out the odd last byte tells the user, one line each; empty when neither happened.
std::string InvalidUnitsNote(uint64_t invalidUnits, bool droppedByte);

// Everything a successful run tells the user about its input (the notes above, one line each); empty for a clean
// input.
std::string RecodeNote(const RecodeResult& result);

// Where the value of the encoding pseudo-attribute of the XML declaration that starts the text stands: true with
// [begin, end) the value between its quotes; false when the text does not start with a complete declaration
// ("<?xml", pseudo-attributes apart from each other, "?>") that holds one.
bool FindDeclaredEncoding(const char* t, size_t n, size_t& begin, size_t& end);
bool FindDeclaredEncoding(const char16_t* t, size_t n, size_t& begin, size_t& end);

// One read of up to n bytes from fd, appended to text. Returns the number of bytes read; 0 on failure
// or at the end of the file, the text then unchanged.
int ReadBytesAppend(CStrA& text, int fd, int n);

// One read of up to n UTF-16 units (2n bytes) from fd; whole units are appended to text (an odd last byte
// is dropped). Returns the number of units appended.
int ReadWideAppend(CStrW& text, int fd, int n);

// 1 when the bytes are whole UTF-8 sequences only (lead bytes and continuation counts; overlong forms,
// surrogates and values above U+10FFFF are not examined), else 0.
int IsValidUtf8Run(const char* bytes, size_t length);

// Length of the longest prefix of the bytes after which a chunk can be cut without splitting a character
// that later bytes could still complete: at most 3 bytes are held back.
size_t Utf8CompletePrefix(const char* bytes, size_t length);
