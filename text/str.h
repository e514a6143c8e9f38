// The library's growable, exclusively owned, zero-terminated string, one template over the unit width:
// CStrW (UTF-16 units), CStrA (bytes) and CStr32 (code points).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// Position and result sentinels shared by the whole library.
inline constexpr int S_DEFAULT_OFFSET = -1000; // default start of a search (first unit, or last going backwards)
inline constexpr int S_NOT_IN_SET = -2000;     // "no unit outside the set" result of the set searches
inline constexpr int S_COMPILE_ONLY = -3000;   // asks a searching operation to compile its pattern only

#include "text/charclass.h"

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
    // Positions are unit indexes; -1 means not found. S_DEFAULT_OFFSET as a start is the first unit, or the last
    // going backwards. NoCase compares lower-case forms (unit table, AnsiCharTable bytes, ToLowerCodePoint).
    // `mask` is a CharClassMask (text/charclass.h).
    bool operator==(const CStrT& o) const;
    bool operator!=(const CStrT& o) const;
    bool operator==(const Unit* s) const;
    bool EqualsNoCase(const CStrT& o) const;
    bool StartsWith(const CStrT& needle) const;
    bool StartsWith(const Unit* s) const;
    bool StartsWithNoCase(const CStrT& needle) const;
    bool EndsWith(const CStrT& needle) const;
    bool EndsWithNoCase(const CStrT& needle) const;
    bool Contains(const CStrT& needle) const;
    bool Contains(const Unit* s) const;
    bool ContainsNoCase(const CStrT& needle) const;
    bool ContainsChar(Unit c) const;
    bool ContainsCharType(uint32_t mask) const;
    bool IsAllDigits() const;
    bool HasAnyOf(const CStrT& symbols) const;
    bool HasAnyOfNoCase(const CStrT& symbols) const;

    int Find(const CStrT& needle, int start = S_DEFAULT_OFFSET, bool backward = false) const;
    int Find(const Unit* needle, int start = S_DEFAULT_OFFSET, bool backward = false) const;
    int FindNoCase(const CStrT& needle, int start = S_DEFAULT_OFFSET, bool backward = false) const;
    int FindNoCase(const Unit* needle, int start = S_DEFAULT_OFFSET) const; // forward only
    int FindChar(Unit c, int start = S_DEFAULT_OFFSET, bool backward = false) const;
    int FindCharNoCase(Unit c, int start = S_DEFAULT_OFFSET, bool backward = false) const;
    int FindCharType(uint32_t mask, int start = S_DEFAULT_OFFSET, bool backward = false) const;
    // The first (last) unit outside the set or class; S_NOT_IN_SET when there is none (-1 forward on an empty text).
    int FindNotOneOf(const Unit* symbols, bool backward = false) const;
    int FindNotOneOfNoCase(const Unit* symbols, bool backward = false) const;
    int FindNotCharType(uint32_t mask, bool backward = false) const;
    // Whole-word searches: a word unit is '0'-'9', '_' or a letter.
    int FindWord(const CStrT& needle) const;
    int FindWordStart(const CStrT& needle, int start = S_DEFAULT_OFFSET) const;
    int FindWordEnd(const CStrT& needle, int start = S_DEFAULT_OFFSET) const;
    int FindWordNoCase(const CStrT& needle, int start = S_DEFAULT_OFFSET) const;
    int FindWordStartNoCase(const CStrT& needle, int start = S_DEFAULT_OFFSET) const;
    int FindWordEndNoCase(const CStrT& needle, int start = S_DEFAULT_OFFSET) const;
    // The text between two delimiters: its index, and its length in `length`.
    int FindEnclosed(const CStrT& open, const CStrT& close, int start, bool backward, int& length) const;
    int FindEnclosedNoCase(const CStrT& open, const CStrT& close, int start, bool backward, int& length) const;
    CStrT SubstringEnclosed(const CStrT& open, const CStrT& close, int start = S_DEFAULT_OFFSET,
                            bool backward = false) const;
    CStrT SubstringEnclosedNoCase(const CStrT& open, const CStrT& close, int start = S_DEFAULT_OFFSET,
                                  bool backward = false) const;

    // Non-overlapping occurrences, scanned from the first unit.
    int Count(const CStrT& needle) const;
    int Count(const Unit* needle) const;
    int CountNoCase(const CStrT& needle) const;
    int CountWords(const CStrT& needle) const;
    int CountWordsNoCase(const CStrT& needle) const;
    int CountWordStarts(const CStrT& needle) const;
    int CountWordStartsNoCase(const CStrT& needle) const;
    int CountWordEnds(const CStrT& needle) const;
    int CountWordEndsNoCase(const CStrT& needle) const;
    CStrT& AssignMid(const CStrT& src, int start, int count);

    // Replaces every occurrence at or after `start` (occurrence 0) or only the k-th of them (occurrence k > 0).
    CStrT& ReplaceAll(const CStrT& needle, const CStrT& replacement, int occurrence, bool incase, int start);
    CStrT& ReplaceAll(const Unit* needle, const Unit* replacement, bool incase = false)
        requires(sizeof(Unit) != 1);
    // Byte text: case-sensitive, every occurrence (0), the k-th (k > 0) or none (negative), from the first unit.
    CStrT& ReplaceAll(const Unit* needle, const Unit* replacement, int occurrence = 0)
        requires(sizeof(Unit) == 1);
    CStrT& ReplaceChar(Unit from, Unit to, int occurrence);
    CStrT& ReplaceCharClass(uint32_t mask, Unit to, int occurrence);

  private:
    template <typename Fold>
    CStrT& ReplaceOccurrences(const Unit* needle, int n, const Unit* replacement, int m, int occurrence, int start,
                              Fold fold);
    template <typename Pred> CStrT& ReplaceUnitsWhere(Pred pred, Unit to, int occurrence);

  public:

    // == Cutting, deleting, de-duplicating and trimming ==
    // Cut at the unit or needle found as FindChar / Find (NoCase with incase) find it from start: Truncate keeps
    // the units before it, Shrink deletes everything up to and including it.
    CStrT& TruncateAtChar(Unit c, int start, bool backward, bool incase);
    CStrT& TruncateAtStr(const CStrT& needle, int start, bool backward, bool incase);
    CStrT& ShrinkAtChar(Unit c, int start, bool backward, bool incase);
    CStrT& ShrinkAtStr(const CStrT& needle, int start, bool backward, bool incase);
    CStrT& ShrinkAtCharType(CharClassMask mask, int start, bool backward);
    // Deletions in one pass; with exclude RemoveChars keeps exactly the units of the set.
    CStrT& RemoveChar(Unit c, bool incase);
    CStrT& RemoveChars(const Unit* symbols, bool incase, bool exclude);
    CStrT& RemoveCharClass(CharClassMask mask);
    // Runs and repeats.
    CStrT& NoDup(Unit c, bool incase);
    CStrT& NoDupChars(const CStrT& symbols, bool incase);
    CStrT& NoDupStr(const CStrT& needle, bool incase);
    CStrT& NoRepeat(bool incase);
    CStrT& NoRepeatStr(const CStrT& needle, bool incase);
    CStrT& Collapse(Unit c, bool incase);
    CStrT& CollapseStr(const CStrT& needle, bool incase);
    // Trims: a space is U+0020 only.
    CStrT& TrimLeftSpaces();
    CStrT& TrimRightSpaces();
    CStrT& TrimSpaces();
    CStrT& TrimLeftChars(const Unit* symbols);
    CStrT& TrimRightChars(const Unit* symbols);
    CStrT& TrimChars(const Unit* symbols);
    CStrT& TrimLeftCharsNoCase(const Unit* symbols);
    CStrT& TrimRightCharsNoCase(const Unit* symbols);
    CStrT& TrimCharsNoCase(const Unit* symbols);
    CStrT& TrimLeftCharClass(CharClassMask mask);
    CStrT& TrimRightCharClass(CharClassMask mask);
    CStrT& TrimCharClass(CharClassMask mask);
    CStrT& RemovePrefix(const Unit* prefix);
    CStrT& RemovePrefixNoCase(const Unit* prefix);
    CStrT& RemoveSuffix(const Unit* suffix);
    CStrT& RemoveSuffixNoCase(const Unit* suffix);
    CStrT& RemovePrefixAndSuffix(const Unit* text);
    CStrT& RemovePrefixAndSuffixNoCase(const Unit* text);

    // == Case, order, escapes and shuffling ==
    CStrT& MakeUpper();
    CStrT& MakeLower();
    CStrT& InvertCase();
    CStrT& ChangeCase(int mode); // CASE_MODE_*; other modes change nothing
    CStrT& Reverse();            // UTF-16: a surrogate pair keeps its order
    void SwapChars(int i, int j);
    CStrT& Shuffle();            // draws from the library's random generator
    // Sorts the units by the locale order of an LCID (0: the user's default locale) and a SORT_LCID_* mode.
    CStrT& SortLCID(uint32_t lcid, int caseMode);
    CStrT& ToEscaped();
    CStrT& ToUnescaped();
    // The body of UnescapeTextW / UnescapeTextA / UnescapeText32.
    static CStrT UnescapeText(const CStrT& s);

    // == Conversions and formatting ==
    // CStrA from CStrW: the text in code page 1252 (`attr` kept). CStrW from CStrA: the bytes read as UTF-8.
    template <typename From>
        requires((std::is_same_v<Unit, char> && std::is_same_v<From, char16_t>) ||
                 (std::is_same_v<Unit, char16_t> && std::is_same_v<From, char>))
    explicit CStrT(const CStrT<From>& s);
    // CStr32 from UTF-16: surrogate pairs joined, every other unit (lone surrogates too) kept as its value.
    template <typename From>
        requires(std::is_same_v<Unit, char32_t> && std::is_same_v<From, char16_t>)
    CStrT(const From* s);
    template <typename From>
        requires(std::is_same_v<Unit, char32_t> && std::is_same_v<From, char16_t>)
    CStrT& operator=(const From* s);
    template <typename From>
        requires(std::is_same_v<Unit, char32_t> && std::is_same_v<From, char16_t>)
    CStrT& operator=(const CStrT<From>& s);

    static CStrT FromCodePoints(const CStrT<char32_t>& s)
        requires std::is_same_v<Unit, char16_t>;
    static CStrT FromCodePoints(const char32_t* p)
        requires std::is_same_v<Unit, char16_t>;
    CStrT<char> ToUtf8() const
        requires std::is_same_v<Unit, char16_t>;
    // The text up to its first zero unit in code page 1252, owned by the string until the next call or until the
    // string releases it; null when the conversion fails.
    const char* MakeNarrowCopy()
        requires std::is_same_v<Unit, char16_t>;

    // printf-style formatting in the wide dialect (%s takes a const char16_t*, %c a UTF-16 unit; see
    // text/format.h). A malformed format or a result too long for a string leaves the string unchanged.
    CStrT& Format(const char16_t* format, ...)
        requires std::is_same_v<Unit, char16_t>;
    CStrT& AppendFormat(const char16_t* format, ...)
        requires std::is_same_v<Unit, char16_t>;

    // == Line ends ==
    int ContainsCRLF() const; // 1 when a CR is immediately followed by LF
    void SwapBytes()          // reverses the four bytes of every unit in place
        requires(sizeof(Unit) == 4);

    // == Files, paths and command lines ==
    // Keeps only the part after the last "/"; unchanged when there is none.
    CStrT& StripFolder();
    // Cuts the text just after its last "/"; unchanged when there is none or it is the last unit.
    void StripFileName();
    int CountChar(Unit c) const;
    // Exchanges the two bytes of every unit (UTF-16 text read in the other byte order).
    void SwapByteOrder() requires(sizeof(Unit) == 2);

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
    // The number of runs of word characters ('0' to '9', '_', letters and '&').
    int WordCount() const requires(sizeof(Unit) == 2);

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
    void FormatInto(bool append, const char16_t* format, va_list args);
    static Unit* CodePointsFromUtf16(const char16_t* s, uint64_t n, uint64_t* count);
    static CStrT FromCodePointUnits(const char32_t* p, uint64_t n);
    template <typename> friend class CStrT;

    Unit* buffer_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    char* narrowCopy_ = nullptr; // CStrW: the text in LibraryCodePage; CStrA/CStr32: the auxiliary buffer
    Unit spare_ = 0;
};

// Member definitions, one file per group.
#include "text/str_core.inl"

// == Definitions: searching, comparing and replacing ==
#include "text/str_search.inl"

// == Definitions: cutting, deleting, de-duplicating and trimming ==
#include "text/str_cut.inl"

// == Definitions: case, order, escapes and shuffling ==
#include "text/str_case.inl"

// == Definitions: conversions and formatting ==
#include "text/str_conversions.inl"

// == Definitions: line ends ==
#include "text/str_lineend.inl"

// == Definitions: files, paths and command lines ==
#include "text/str_files.inl"

// == Definitions: command lines and system texts ==
#include "text/str_system.inl"

// == Definitions: packed texts ==
#include "text/str_packed.inl"

// == Definitions: word, field, tag and date utilities ==
#include "text/str_wordutil.inl"
