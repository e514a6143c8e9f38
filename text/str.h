// The library's growable, exclusively owned, zero-terminated string, one template over the unit width:
// CStrW (UTF-16 units), CStrA (bytes) and CStr32 (code points).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Position and result sentinels shared by the whole library.
inline constexpr int S_DEFAULT_OFFSET = -1000; // default start of a search (first unit, or last going backwards)
inline constexpr int S_NOT_IN_SET = -2000;     // "no unit outside the set" result of the set searches
inline constexpr int S_COMPILE_ONLY = -3000;   // asks a searching operation to compile its pattern only

template <typename Unit> class CStrT;
using CStrW = CStrT<char16_t>;
using CStrA = CStrT<char>;
using CStr32 = CStrT<char32_t>;

int StrLenW(const char16_t* s);
int StrLenA(const char* s);

template <typename Unit> class CStrT {
  public:
    using unit_type = Unit;

    // == Construction, assignment, access, cutting and growing ==
    CStrT();
    CStrT(const Unit* s);
    CStrT(const CStrT& o);
    CStrT(CStrT&& o) noexcept;
    CStrT(const Unit* p, int start, int count);
    CStrT(Unit c, int n);
    ~CStrT();

    CStrT& operator=(const Unit* s);
    CStrT& operator=(const CStrT& o);
    CStrT& operator=(CStrT&& o) noexcept;
    CStrT& Assign(const Unit* p, int n);
    void Empty();

    Unit& GetAt(int i);
    Unit GetAt(int i) const;
    int SetAt(int i, Unit c);
    int ToInt() const;

    CStrT& Truncate(int i);
    CStrT& Delete(int pos, int count);
    CStrT& DeleteHead(int n);
    CStrT& KeepHead(int n);
    CStrT& KeepTail(int n);
    CStrT& KeepMid(int pos, int count);

    CStrT& Append(const CStrT& t);
    CStrT& Append(const Unit* s);
    CStrT& Append(Unit c);
    CStrT& Insert(const CStrT& t, int pos);
    CStrT& Insert(const Unit* s, int pos);
    CStrT& Insert(Unit c, int pos);
    CStrT& ReplaceRange(int pos, int count, const CStrT& t);
    CStrT& Fill(int n, Unit c);
    CStrT& Repeat(int n);
    CStrT Mid(int pos, int count) const;

    // Read access for the rest of the library. A string in the released state reads as an empty text.
    const Unit* GetBuffer() const { return buffer_ ? buffer_ : kNoText; }
    int GetLength() const { return static_cast<int>(length_); }
    int GetCapacity() const { return static_cast<int>(capacity_); }
    bool IsEmpty() const { return length_ == 0; }
    int attr = 0; // attribute word carried with the text

    // Most units a buffer may hold (terminator included): every length and index fits a signed 32-bit int.
    static constexpr uint64_t kMaxCapacity = 0x7FFFFFFF;

    // == Searching, comparing and replacing ==

    // == Cutting, deleting, de-duplicating and trimming ==

    // == Case, order, escapes and shuffling ==

    // == Encoding conversion ==

    // == Conversions and formatting ==

    // == Line ends ==

    // == Files, paths and command lines ==

    // == Command lines and system texts ==
    // UTF-16 only. 1 when the text holds a character that makes a command-line argument need quotes.
    int NeedsQuoting() const;
    // Removes every double quote; an empty result becomes "" (an explicit empty argument), a result that
    // needs quoting gets a double quote at each end.
    CStrT& QuoteForCommandLine();

    // == Packed texts ==
    // UTF-16 and bytes only. Replaces the text by a blob's unpacked content (a byte-order mark removed,
    // UTF-16 put into this machine's order); unchanged when the blob cannot be unpacked.
    CStrT& FromPackedText(const struct BlobHeader* blob);

    // == Word, field, tag and date utilities ==

  private:
    static constexpr Unit kNoText[1] = {0};

    // Core helpers (definitions in str_core.inl). Sizes are 64-bit; a size above kMaxCapacity throws std::bad_alloc.
    static Unit* AllocUnits(uint64_t capacity);
    static uint64_t GrowCapacity(uint64_t length, uint64_t added);
    void ReplaceBuffer(Unit* b, uint64_t length, uint64_t capacity);
    void ReleaseOwned();
    void AssignUnits(const Unit* p, uint64_t n);
    void InsertUnits(uint64_t pos, const Unit* p, uint64_t n);
    int ResolveIndex(int i) const; // index of an existing unit (-1 = the last), or -1 when out of range

    Unit* buffer_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    char* narrowCopy_ = nullptr; // CStrW: the text in LibraryCodePage; CStrA/CStr32: the auxiliary buffer
    Unit spare_ = 0;
};

// Member definitions, one file per group.
#include "text/str_core.inl"

// == Definitions: searching, comparing and replacing ==

// == Definitions: cutting, deleting, de-duplicating and trimming ==

// == Definitions: case, order, escapes and shuffling ==

// == Definitions: encoding conversion ==

// == Definitions: conversions and formatting ==

// == Definitions: line ends ==

// == Definitions: files, paths and command lines ==

// == Definitions: command lines and system texts ==
#include "text/str_system.inl"

// == Definitions: packed texts ==
#include "text/str_packed.inl"

// == Definitions: word, field, tag and date utilities ==
