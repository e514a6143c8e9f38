// Small text utilities shared by the filters, the TMX loader and writers and the found-item functions: words,
// fields, lines, item groups, tags in angle brackets, named character references, TMX dates, the longest common
// substring, the progress interval of long loops and the comparators of fingerprint entries.
#pragma once

#include <cstdint>

#include "text/str.h"
#include "text/matchresult.h"
#include "text/ptrarray.h"

// ---- Words ----
// Word characters here: '0' to '9', '_', letters, and '&' (unlike the pattern engine's word test).

bool IsTextWordUnit(char16_t c);
// The first word character among n units from p (n -1: up to the terminating zero), or null.
const char16_t* NextWordCharW(const char16_t* p, int n);
// The first unit that is no word character, or null.
const char16_t* NextNonWordCharW(const char16_t* p, int n);
// The runs of word characters, in order; everything else is dropped.
CStrArrayW SplitWords(const CStrW& text);

// ---- Splitting ----
// k separators give k + 1 fields, empty ones kept; an empty text gives one empty field.

CStrArrayW SplitTabFields(const CStrW& text);
CStrArrayW& SplitByCharW(CStrArrayW& out, const CStrW& text, char16_t separator);
CStrArrayA& SplitByCharA(CStrArrayA& out, const CStrA& text, char separator);
CStrArray32& SplitByChar32(CStrArray32& out, const CStr32& text, char32_t separator);
// Non-overlapping occurrences from the left; a text without the separator gives its lines; an empty separator
// gives no element.
CStrArrayW& SplitByStringW(CStrArrayW& out, const CStrW& text, const CStrW& separator);
CStrArrayA& SplitByStringA(CStrArrayA& out, const CStrA& text, const CStrA& separator);
CStrArray32& SplitByString32(CStrArray32& out, const CStr32& text, const CStr32& separator);
// The text's lines without their breaks, by the library's line walk; a final break adds no empty line.
CStrArrayW& SplitLinesW(const CStrW& text, CStrArrayW& out);
CStrArrayA& SplitLinesA(const CStrA& text, CStrArrayA& out);
// One item list per run of items between items whose text equals separator exactly; empty groups never appear.
CItemListGroups SplitItemsAtSeparator(const CMatchResultArray& items, const CStrW& separator);

// ---- Tags and references ----

// 1 when '<' and '>' are equally many and alternate, '<' first (tags do not nest).
int AreTagsBalanced(const CStrW& text);
// 1 when the text holds a '<' and its tags are balanced.
int HasBalancedTags(const CStrW& text);
// Removes every span from a '<' to the next '>' when the tags are balanced; otherwise leaves the text.
CStrW& RemoveTags(CStrW& text);
// Replaces the named character references of HTML 4.01 and "&apos;" by their characters (case-sensitive names;
// numeric references stay). "&amp;" is decoded before the names that follow it in code-point order, so "&amp;lt;"
// becomes "<" while "&amp;quot;" becomes "&quot;".
void DecodeCharacterReferences(CStrW& text);

// ---- Dates, similarity, progress, sorting ----

// A TMX date YYYYMMDDThhmmssZ (16 units, 'T' at index 8, 'Z' last) becomes "YYYY/MM/DD hh:mm:ss" for style 0 and
// "DDMMYYYY, hh:mm:ss" for any other style; any other text is left as it is.
CStrW& FormatTmxDate(CStrW& date, int style);
// The longest run of units found in both texts (ignoring case when asked), as it stands in the second text; the
// first one found wins ties (outer loop over first, inner over second). Empty when either text is.
CStrW LongestCommonSubstring(const CStrW& first, const CStrW& second, int ignoreCase);
// The interval, in items, at which a loop over count items reports progress; 1 for counts below 100.
int GetProgressStep(int count);
// qsort comparators over arrays of pointers to FingerprintEntry: by key (adler32, then crc32, unsigned), and by
// index.
int CompareFingerprintKeys(const void* a, const void* b);
int CompareFingerprintIndexes(const void* a, const void* b);
