// Encoding, byte-order-mark and line-end detection of texts and files.
#pragma once

#include <cstdint>
#include <memory>

#include "text/lineend.h"
#include "text/str.h"

enum TextEncodingKind : int {
    EncodingUndetermined = 0, // empty buffer, unreadable file, or undecidable
    EncodingAnsi = 1,         // 8-bit text
    EncodingUtf16 = 2,
    EncodingUtf8 = 3,
    EncodingUtf32 = 4,
    EncodingBinary = 5, // too many control bytes for text
};

enum ByteOrder : int { ByteOrderNone = 0, ByteOrderLE = 1, ByteOrderBE = 2 };

enum BomKind : int {
    BomNone = 0,
    BomUtf8 = 1,    // EF BB BF
    BomUtf16LE = 2, // FF FE
    BomUtf16BE = 3, // FE FF
    BomUtf32LE = 4, // FF FE 00 00
    BomUtf32BE = 5, // 00 00 FE FF
};

// Classifies the file at path. The outputs are preset to kind -1, line-end style -1, byte order -1 and
// mark 0; then binary sets the kind only, UTF-16 and UTF-32 set all four, UTF-8 the kind, line-end style
// and mark, and the other kinds the kind and line-end style. A file that cannot be mapped is kind 0 with
// line-end style LineEndNone. The file is read into memory of this program's own, never through a mapping: a file
// that another program cuts short while it is read is kind 0 as well, with *readError (when given)
// CFileReader::kChanged; a file that cannot be opened or read sets the system's error there; else it is 0.
void ClassifyTextFile(const CStrW& path, int& kind, int& lineEndStyle, int& byteOrder, int& bom,
                      int* readError = nullptr);
// ClassifyTextFile without the one read it may add: for a UTF-16 file whose mark decides the kind (so the
// classification reads nothing else), the line-end style is left -1 instead of being read from the whole file;
// a caller that reads the file anyway finds it with CLineEndScanW.
void ClassifyTextFileKind(const CStrW& path, int& kind, int& lineEndStyle, int& byteOrder, int& bom,
                          int* readError = nullptr);

// The kind of the file at path, with its byte order (kinds 2 and 4) and its line-end style (read in the
// width of the kind; LineEndNone for kinds 0 and 5). A file that cannot be mapped, or that another program cuts
// short while it is read, is kind 0.
int DetectFileEncoding(const char16_t* path, int& byteOrder, int& lineEndStyle);

// The kind of the n bytes at buffer, by a fixed decision list over marks, validity tests, control-byte
// and zero-unit ratios, line ends and a byte-frequency measure. The byte order is set with kinds 2 and 4
// and is 0 otherwise. The byte-swapped readings are tested as the buffer is read, without a copy.
int DetectTextEncoding(int& byteOrder, const void* buffer, int64_t n);

// The byte-order mark of the file at path, or of the n bytes at buffer (BomKind).
int DetectFileBom(const CStrW& path);
int DetectBom(const void* buffer, int64_t n);

int HasHighByte(int64_t n, const void* buffer); // 1 when a byte is 0x80 or above
int HasZeroByte(int64_t n, const void* buffer);
// 1 when the bytes follow the UTF-8 lead and continuation patterns; a sequence cut off by the end, overlong
// forms, surrogates and leads F5-F7 are accepted.
int IsValidUtf8(int64_t n, const void* buffer);
// 1 when no unit is 0xFFFE, 0xFFFF or in 0xFDD0-0xFDEF (surrogates are not examined).
int IsValidUtf16Units(int64_t n, const char16_t* units);
// 1 when every unit is a valid code point (IsValidCodePoint).
int IsValidUtf32Units(int64_t n, const char32_t* units);

// The line-end style seen in n units; CR and LF are taken in either byte order.
int DetectLineEndStyleA(const char* units, int64_t n);
int DetectLineEndStyleW(const char16_t* units, int64_t n);
int DetectLineEndStyle32(const char32_t* units, int64_t n);

// The line-end style of 16-bit units fed in order, in pieces of any size: what DetectLineEndStyleW gives for the
// pieces joined.
class CLineEndScanW {
  public:
    CLineEndScanW();
    CLineEndScanW(const CLineEndScanW&) = delete;
    CLineEndScanW& operator=(const CLineEndScanW&) = delete;
    ~CLineEndScanW();
    void Feed(const char16_t* units, int64_t n);
    // Takes in what later was fed, as if it had been fed here next: the units later was fed must begin with a unit
    // that is no CR or LF (in either byte order), so that no pair spans the two.
    void Join(const CLineEndScanW& later);
    int Result() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};
