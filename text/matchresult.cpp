/*
 * Implements match results, their arrays and item lists for three unit widths. A match result
 * holds a text with an eight-field header, an int list and a list of ranges into the text. Arrays
 * and item lists store whole match results, and their reset paths copy kResetHeader into each
 * header. Each template is instantiated explicitly at the end for char16_t, char and char32_t,
 * which the header's extern declarations rely on.
 */
#include "text/matchresult.h"

template <typename Unit> void CMatchResultT<Unit>::Empty() {
    text.Empty();
    ResetHeader();
    ints.RemoveAll();
    ranges.RemoveAll();
}

template <typename Unit> void CMatchResultT<Unit>::Release() {
    // The moved-into local is destroyed on return, which frees the text's old buffer.
    Str released(std::move(text)); // a moved-from string is in the released state: no buffer, every field 0
    ResetHeader();
    ints.RemoveAll();
    ranges.RemoveAll();
}

template <typename Unit> int CMatchResultT<Unit>::AddRange(int start, int end, int group) {
    const MatchRange r{start, end, group, 0};
    return ranges.Add(&r);
}

template <typename Unit> void CMatchResultT<Unit>::SetRangeGroup(int index, int group) {
    // With no ranges, -1 becomes -1 again and the check below skips it.
    if (index == -1)
        index = ranges.GetCount() - 1;
    if (index >= 0 && index < ranges.GetCount()) // the spare range is never written
        ranges.ElementAt(index)->group = group;
}

template <typename Unit> CMatchResultT<Unit> CMatchResultT<Unit>::GetRangeText(int index) const {
    const MatchRange* r = ranges.ElementAt(index);
    if (r->end <= r->start)
        return CMatchResultT();
    return Mid(text, r->start, r->end - r->start);
}

template <typename Unit> CMatchResultT<Unit> CMatchResultT<Unit>::Mid(const Str& text, int pos, int count) {
    const int len = text.GetLength();
    // Reading past the end is never tried: with a text of length 5, pos 5 gives a result built
    // from a one-unit empty literal.
    if (count == 0 || pos < 0 || pos >= len) {
        static constexpr Unit kEmpty[1] = {0};
        return CMatchResultT(kEmpty);
    }
    // The 64-bit sum cannot overflow: length 5, pos 3, count 10 give count 2; count -1 takes the
    // rest.
    if (count == -1 || static_cast<int64_t>(pos) + count > len)
        count = len - pos;
    // A negative count other than -1 stays negative and gives a default-constructed result.
    if (count <= 0)
        return CMatchResultT();
    return CMatchResultT(text.GetBuffer(), pos, count);
}

template <typename Unit> int CMatchResultArrayT<Unit>::Add(const Str& s) {
    // The new element is constructed in place at index GetCount, the end of the array.
    Base::EmplaceWith(this->GetCount(), [&s](Result& m) { m.text = s; });
    return 1;
}

template <typename Unit> int CMatchResultArrayT<Unit>::Add(const Unit* s) {
    Base::EmplaceWith(this->GetCount(), [s](Result& m) { m.text = s; });
    return 1;
}

template <typename Unit> int CMatchResultArrayT<Unit>::Add(const Unit* p, int n) {
    Base::EmplaceWith(this->GetCount(), [p, n](Result& m) {
        if (n != 0)
            m.text.Assign(p, n);
        // The header is reset in each case, including n 0, where the text keeps its default.
        std::copy(std::begin(kResetHeader), std::end(kResetHeader), m.header);
    });
    return 1;
}

template <typename Unit> void CMatchResultArrayT<Unit>::Append(const CMatchResultArrayT& other) {
    const int n = other.GetCount(); // fixed first: other may be this array
    for (int i = 0; i < n; ++i)
        Base::Add(other.ElementAt(i));
}

template <typename Unit> int CMatchResultArrayT<Unit>::GetTagAt(int index) const {
    if (index == -1)
        index = this->GetCount() - 1;
    if (index < 0 || index >= this->GetCount())
        return -1;
    return this->ElementAt(index)->Tag();
}

template <typename Unit> void CMatchResultArrayT<Unit>::SetLastTag(int tag) {
    if (this->GetCount() > 0)
        this->ElementAt(-1)->Tag() = tag;
}

template <typename Unit> void CItemListT<Unit>::Reset() {
    items.RemoveAll();
    std::copy(std::begin(kResetHeader), std::end(kResetHeader), header);
    ints.RemoveAll();
    side1.RemoveAll();
    side2.RemoveAll();
    side3.RemoveAll();
    side4.RemoveAll();
    marker = -1;
}

template <typename Unit> void CItemListT<Unit>::AssignStrings(const CStrArrayT<Unit>& strings) {
    Reset();
    // Each string is copied into a new item through the array's Add of a string.
    for (int i = 0; i < strings.GetCount(); ++i)
        items.Add(*strings.ElementAt(i));
}

// These explicit instantiations supply the code the header's extern declarations promise for each
// width.
template class CMatchResultT<char16_t>;
template class CMatchResultT<char>;
template class CMatchResultT<char32_t>;
template class CMatchResultArrayT<char16_t>;
template class CMatchResultArrayT<char>;
template class CMatchResultArrayT<char32_t>;
template class CItemListT<char16_t>;
template class CItemListT<char>;
template class CItemListT<char32_t>;
