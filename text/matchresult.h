// Match results (a text with the ranges that searches found in it), item lists, item-list groups and the
// capture-group record of one pattern search.
#pragma once

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

#include "text/ptrarray.h"
#include "text/str.h"

// One range of a text: [start, end) with the capture group that produced it (0 the whole match, 1 and up a
// numbered group, -1 no group: a gap between matches).
struct MatchRange {
    int start = 0;
    int end = 0;
    int group = -1;
    int reserved = 0;
};

using CMatchRangeArray = CPtrArrayT<MatchRange>;

// Header of item lists and groups after a reset, and of match results made from a buffer part, emptied or
// released (and of every byte-text match result when it is made).
inline constexpr int kResetHeader[8] = {0, 0, -1, 0, -1, 0, 0, 0};

template <typename Unit> class CMatchResultT {
  public:
    using Str = CStrT<Unit>;

    CMatchResultT() { SetConstructedHeader(); }
    CMatchResultT(const Str& s) : text(s) { SetConstructedHeader(); }
    CMatchResultT(const Unit* s) : text(s) { SetConstructedHeader(); }
    // count -1 = up to the terminator; a null buffer, a negative start or a zero count give an empty text.
    CMatchResultT(const Unit* p, int start, int count) : text(p, start, count) { ResetHeader(); }
    // Code-point member only: UTF-16 text converted to code points.
    // (A member template, so that the explicit instantiations of the other widths leave it out.)
    template <typename U16>
        requires(std::is_same_v<Unit, char32_t> && std::is_same_v<U16, char16_t>)
    CMatchResultT(const U16* s) : text(s) {}

    CMatchResultT(const CMatchResultT&) = default;
    CMatchResultT(CMatchResultT&&) = default;
    CMatchResultT& operator=(const CMatchResultT&) = default;
    CMatchResultT& operator=(CMatchResultT&&) = default;
    ~CMatchResultT() = default;

    // Text emptied (a fresh one-unit buffer), header reset, both lists emptied.
    void Empty();
    // As Empty, but the text is left without a buffer (the released state).
    void Release();

    // Appends {start, end, group, 0}; 1.
    int AddRange(int start, int end, int group);
    // Range index (-1 = the last); an index outside the list changes nothing.
    void SetRangeGroup(int index, int group);
    // Range index (-1 = the last); outside the list, the spare range {0, 0, -1, 0}.
    int GetRangeStart(int index) const { return ranges.ElementAt(index)->start; }
    int GetRangeEnd(int index) const { return ranges.ElementAt(index)->end; }
    int GetRangeGroup(int index) const { return ranges.ElementAt(index)->group; }
    // The text of range index as a new match result; an empty match result when the range is empty.
    CMatchResultT GetRangeText(int index) const;

    // The part of text chosen as Str::Mid chooses it, as a new match result.
    static CMatchResultT Mid(const Str& text, int pos, int count);

    // The item tag (second header field) and the source group (sixth).
    int& Tag() { return header[1]; }
    int Tag() const { return header[1]; }
    int& SourceGroup() { return header[5]; }
    int SourceGroup() const { return header[5]; }

    Str text;
    int header[8] = {};
    CIntArray ints;
    CMatchRangeArray ranges;

  private:
    void ResetHeader() { std::copy(std::begin(kResetHeader), std::end(kResetHeader), header); }
    // The byte member starts every constructed result with the reset header, the others with zeros.
    void SetConstructedHeader() {
        if constexpr (std::is_same_v<Unit, char>)
            ResetHeader();
    }
};

using CMatchResultW = CMatchResultT<char16_t>;
using CMatchResultA = CMatchResultT<char>;
using CMatchResult32 = CMatchResultT<char32_t>;

// Array of match results; its spare is an empty match result.
template <typename Unit> class CMatchResultArrayT : public CPtrArrayT<CMatchResultT<Unit>> {
    using Base = CPtrArrayT<CMatchResultT<Unit>>;

  public:
    using Str = CStrT<Unit>;
    using Result = CMatchResultT<Unit>;

    CMatchResultArrayT() = default;
    CMatchResultArrayT(const CMatchResultArrayT&) = default;
    CMatchResultArrayT(CMatchResultArrayT&&) = default;
    CMatchResultArrayT& operator=(const CMatchResultArrayT& o) { return Copy(o); }
    CMatchResultArrayT& operator=(CMatchResultArrayT&&) = default;
    CMatchResultArrayT& Copy(const CMatchResultArrayT& source) {
        Base::Copy(source);
        return *this;
    }

    using Base::Add;
    // Appends a match result made from s, from the zero-terminated text s, or from the first n units of p
    // (-1: up to its terminator; n = 0 does not read p). 1.
    int Add(const Str& s);
    int Add(const Unit* s);
    int Add(const Unit* p, int n);
    // Appends a copy of every match result of other, in order.
    void Append(const CMatchResultArrayT& other);
    // The tag of item index (-1 = the last); -1 when the index is outside the array.
    int GetTagAt(int index) const;
    // Writes the tag of the last item; nothing when the array is empty.
    void SetLastTag(int tag);
};

using CMatchResultArray = CMatchResultArrayT<char16_t>;
using CMatchResultArrayA = CMatchResultArrayT<char>;
using CMatchResultArray32 = CMatchResultArrayT<char32_t>;

// Records of the item lists' side arrays; a new or spare record holds the defaults below.
struct SideRecord3 {
    int v[3] = {0, 0, 0};
};
struct SideRecord2 {
    int v[2] = {-1, -1};
};
struct SideRecord4 {
    int v[4] = {-1, 0, -1, 0};
    SideRecord4() = default;
    SideRecord4(const SideRecord4&) = default;
    // Copies the first three fields.
    SideRecord4& operator=(const SideRecord4& o) {
        std::copy(o.v, o.v + 3, v);
        return *this;
    }
};
struct SideRecord4Zero {
    int v[4] = {0, 0, 0, 0};
};

// A list of text items with a small header: lines of a file, pieces of a split text, found items.
template <typename Unit> class CItemListT {
  public:
    // The code-point list's first side array holds records of four integers.
    using FirstSideRecord = std::conditional_t<std::is_same_v<Unit, char32_t>, SideRecord4Zero, SideRecord3>;

    CItemListT() { Reset(); }
    CItemListT(const CItemListT&) = default;
    CItemListT(CItemListT&&) = default;
    CItemListT& operator=(const CItemListT&) = default;
    CItemListT& operator=(CItemListT&&) = default;
    ~CItemListT() = default;

    // Every item destroyed, header {0, 0, -1, 0, -1, 0, 0, 0}, int list and side arrays emptied, marker -1.
    void Reset();
    // Reset, then one item per string, in order.
    void AssignStrings(const CStrArrayT<Unit>& strings);

    CMatchResultArrayT<Unit> items;
    int header[8] = {};
    CIntArray ints;
    CPtrArrayT<FirstSideRecord> side1;
    CPtrArrayT<SideRecord3> side2;
    CPtrArrayT<SideRecord2> side3;
    CPtrArrayT<SideRecord4> side4;
    int marker = -1;
};

using CItemList = CItemListT<char16_t>;
using CItemListA = CItemListT<char>;
using CItemList32 = CItemListT<char32_t>;

using CItemListArray = CPtrArrayT<CItemList>;

// An item list split into groups.
class CItemListGroups {
  public:
    CItemListGroups() { std::copy(std::begin(kResetHeader), std::end(kResetHeader), header); }

    CItemListArray groups;
    int header[8];
    CIntArray ints;
};

// Capture-group positions of one pattern search: entry k of starts and ends is the span of group k, -1 in both
// when the group took part in no match; count is the number of groups of the pattern (group 0 the whole match).
struct CRegexGroups {
    CIntArray starts;
    CIntArray ends;
    int count = 0;
};

template <typename Unit> CStrT<Unit> CStrArrayT<Unit>::JoinLines(const CItemListT<Unit>& list) {
    return JoinTexts(list.items.GetCount(),
                     [&list](int i) -> const Str& { return list.items.ElementAt(i)->text; });
}

extern template class CMatchResultT<char16_t>;
extern template class CMatchResultT<char>;
extern template class CMatchResultT<char32_t>;
extern template class CMatchResultArrayT<char16_t>;
extern template class CMatchResultArrayT<char>;
extern template class CMatchResultArrayT<char32_t>;
extern template class CItemListT<char16_t>;
extern template class CItemListT<char>;
extern template class CItemListT<char32_t>;
