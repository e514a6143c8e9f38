// Cutting, deleting, de-duplicating and trimming members of CStrT. Every operation works in place; deletions,
// runs and trims are one pass over the units with table lookups for case and classes.
#pragma once

#include "text/str_units.h"

// ---- cutting at a found unit, needle or class ----

template <typename Unit> CStrT<Unit>& CStrT<Unit>::TruncateAtChar(Unit c, int start, bool backward, bool incase) {
    const int p = incase ? this->FindCharNoCase(c, start, backward) : this->FindChar(c, start, backward);
    if (p >= 0)
        Truncate(p);
    return *this;
}

template <typename Unit>
CStrT<Unit>& CStrT<Unit>::TruncateAtStr(const CStrT& needle, int start, bool backward, bool incase) {
    const int p = incase ? this->FindNoCase(needle, start, backward) : this->Find(needle, start, backward);
    if (p >= 0)
        Truncate(p);
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::ShrinkAtChar(Unit c, int start, bool backward, bool incase) {
    const int p = incase ? this->FindCharNoCase(c, start, backward) : this->FindChar(c, start, backward);
    if (p >= 0)
        Delete(0, p + 1);
    return *this;
}

template <typename Unit>
CStrT<Unit>& CStrT<Unit>::ShrinkAtStr(const CStrT& needle, int start, bool backward, bool incase) {
    const int n = needle.GetLength();
    const int p = incase ? this->FindNoCase(needle, start, backward) : this->Find(needle, start, backward);
    if (p >= 0)
        Delete(0, p + n);
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::ShrinkAtCharType(CharClassMask mask, int start, bool backward) {
    const int p = this->FindCharType(mask, start, backward);
    if (p >= 0)
        Delete(0, p + 1);
    return *this;
}

// ---- one-pass filters ----

namespace strunits {

// Moves the units for which keep(unit) holds to the front, in order; returns how many stay. keep sees every unit
// once, in order, so it may carry run state.
template <typename Unit, typename Keep> inline uint32_t KeepUnits(Unit* b, uint32_t n, Keep keep) {
    uint32_t w = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Unit u = b[i];
        if (keep(u))
            b[w++] = u;
    }
    return w;
}

} // namespace strunits

template <typename Unit> CStrT<Unit>& CStrT<Unit>::RemoveChar(Unit c, bool incase) {
    if (length_ == 0)
        return *this;
    const Unit k = strunits::Fold(c, incase);
    length_ = strunits::KeepUnits(buffer_, length_, [&](Unit u) { return strunits::Fold(u, incase) != k; });
    buffer_[length_] = 0;
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::RemoveChars(const Unit* symbols, bool incase, bool exclude) {
    if (length_ == 0)
        return *this;
    const strunits::UnitSet<Unit> set = strunits::MakeUnitSet(symbols, incase);
    length_ = strunits::KeepUnits(buffer_, length_,
                                  [&](Unit u) { return set.Has(strunits::Fold(u, incase)) == exclude; });
    buffer_[length_] = 0;
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::RemoveCharClass(CharClassMask mask) {
    if (length_ == 0)
        return *this;
    length_ = strunits::KeepUnits(buffer_, length_, [&](Unit u) {
        return !CharClassMatches(strunits::UnitRules<Unit>::Classes(u), mask);
    });
    buffer_[length_] = 0;
    return *this;
}

// ---- runs and repeats ----

template <typename Unit> CStrT<Unit>& CStrT<Unit>::NoDup(Unit c, bool incase) {
    if (length_ == 0)
        return *this;
    const Unit k = strunits::Fold(c, incase);
    bool inRun = false;
    length_ = strunits::KeepUnits(buffer_, length_, [&](Unit u) {
        const bool isC = strunits::Fold(u, incase) == k;
        const bool keep = !(inRun && isC);
        inRun = isC;
        return keep;
    });
    buffer_[length_] = 0;
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Collapse(Unit c, bool incase) {
    if (length_ == 0)
        return *this;
    const Unit k = strunits::Fold(c, incase);
    bool inRun = false;
    uint32_t w = 0;
    for (uint32_t i = 0; i < length_; ++i) {
        const Unit u = buffer_[i];
        const bool isC = strunits::Fold(u, incase) == k;
        if (!isC)
            buffer_[w++] = u;
        else if (!inRun)
            buffer_[w++] = c; // a run is written as c in the form passed
        inRun = isC;
    }
    length_ = w;
    buffer_[w] = 0;
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::NoDupChars(const CStrT& symbols, bool incase) {
    if (length_ == 0 || symbols.IsEmpty())
        return *this;
    strunits::UnitSet<Unit> set;
    const Unit* sp = symbols.GetBuffer();
    for (int i = 0; i < symbols.GetLength(); ++i)
        set.Add(strunits::Fold(sp[i], incase));
    bool inRun = false;
    Unit run = 0; // the (folded) set unit the current run repeats
    length_ = strunits::KeepUnits(buffer_, length_, [&](Unit u) {
        const Unit k = strunits::Fold(u, incase);
        if (!set.Has(k)) {
            inRun = false;
            return true;
        }
        if (inRun && k == run)
            return false;
        inRun = true;
        run = k;
        return true;
    });
    buffer_[length_] = 0;
    return *this;
}

// Each pass replaces every doubled needle by one copy, halving every run, until no doubled needle is left. With
// incase the copy kept is the text's own spelling at the first doubled needle of the pass.
template <typename Unit> CStrT<Unit>& CStrT<Unit>::NoDupStr(const CStrT& needle, bool incase) {
    const int n = needle.GetLength();
    if (n == 0 || length_ == 0)
        return *this;
    CStrT twice(needle);
    twice.Append(needle);
    for (;;) {
        const int p = incase ? this->FindNoCase(twice, 0, false) : this->Find(twice, 0, false);
        if (p < 0)
            break;
        this->ReplaceAll(twice, incase ? Mid(p, n) : needle, 0, incase, 0);
    }
    return *this;
}

// Keeps the first occurrence of every unit value (folded with incase): one pass with a seen-set.
template <typename Unit> CStrT<Unit>& CStrT<Unit>::NoRepeat(bool incase) {
    if (length_ == 0)
        return *this;
    strunits::UnitSet<Unit> seen;
    length_ = strunits::KeepUnits(buffer_, length_, [&](Unit u) { return seen.Add(strunits::Fold(u, incase)); });
    buffer_[length_] = 0;
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::NoRepeatStr(const CStrT& needle, bool incase) {
    const int n = needle.GetLength();
    if (n == 0)
        return *this;
    const int p = incase ? this->FindNoCase(needle, 0, false) : this->Find(needle, 0, false);
    if (p < 0)
        return *this;
    const int q = incase ? this->FindNoCase(needle, p + n, false) : this->Find(needle, p + n, false);
    if (q < 0)
        return *this;
    const CStrT none;
    return this->ReplaceAll(needle, none, 0, incase, q);
}

// Left to right, non-overlapping: an occurrence that starts where the previous one ended continues its run and is
// dropped; any other is written as the needle in the form passed. Output never outruns input, so it is in place.
template <typename Unit> CStrT<Unit>& CStrT<Unit>::CollapseStr(const CStrT& needle, bool incase) {
    const uint32_t n = static_cast<uint32_t>(needle.GetLength());
    if (n == 0 || length_ < n)
        return *this;
    const Unit* np = needle.GetBuffer();
    uint32_t w = 0, i = 0, runEnd = UINT32_MAX;
    while (i + n <= length_) {
        if (strunits::UnitsEqual(buffer_ + i, np, n, incase)) {
            if (i != runEnd) {
                std::memmove(buffer_ + w, np, n * sizeof(Unit));
                w += n;
            }
            i += n;
            runEnd = i;
        } else {
            buffer_[w++] = buffer_[i++];
        }
    }
    while (i < length_)
        buffer_[w++] = buffer_[i++];
    length_ = w;
    buffer_[w] = 0;
    return *this;
}

// ---- trims ----

namespace strunits {

// Deletes the leading units (left) and then the trailing units (right) for which test holds.
template <typename Unit, typename Test> inline CStrT<Unit>& TrimIf(CStrT<Unit>& s, bool left, bool right, Test test) {
    if (left) {
        const Unit* b = s.GetBuffer();
        int k = 0;
        while (k < s.GetLength() && test(b[k]))
            ++k;
        if (k)
            s.Delete(0, k);
    }
    if (right) {
        const Unit* b = s.GetBuffer();
        int n = s.GetLength();
        while (n > 0 && test(b[n - 1]))
            --n;
        if (n < s.GetLength())
            s.Truncate(n);
    }
    return s;
}

template <typename Unit> inline CStrT<Unit>& TrimSpaces(CStrT<Unit>& s, bool left, bool right) {
    return TrimIf(s, left, right, [](Unit u) { return u == Unit(' '); });
}

// An empty or null set trims nothing.
template <typename Unit>
inline CStrT<Unit>& TrimSet(CStrT<Unit>& s, const Unit* symbols, bool incase, bool left, bool right) {
    if (!symbols || !*symbols)
        return s;
    return TrimIf(s, left, right, [&](Unit u) { return InSet(symbols, u, incase); });
}

template <typename Unit> inline CStrT<Unit>& TrimClass(CStrT<Unit>& s, CharClassMask mask, bool left, bool right) {
    return TrimIf(s, left, right, [&](Unit u) { return CharClassMatches(UnitRules<Unit>::Classes(u), mask); });
}

} // namespace strunits

template <typename Unit> CStrT<Unit>& CStrT<Unit>::TrimLeftSpaces() { return strunits::TrimSpaces(*this, true, false); }
template <typename Unit> CStrT<Unit>& CStrT<Unit>::TrimRightSpaces() { return strunits::TrimSpaces(*this, false, true); }
template <typename Unit> CStrT<Unit>& CStrT<Unit>::TrimSpaces() { return strunits::TrimSpaces(*this, true, true); }

template <typename Unit> CStrT<Unit>& CStrT<Unit>::TrimLeftChars(const Unit* symbols) {
    return strunits::TrimSet(*this, symbols, false, true, false);
}
template <typename Unit> CStrT<Unit>& CStrT<Unit>::TrimRightChars(const Unit* symbols) {
    return strunits::TrimSet(*this, symbols, false, false, true);
}
template <typename Unit> CStrT<Unit>& CStrT<Unit>::TrimChars(const Unit* symbols) {
    return strunits::TrimSet(*this, symbols, false, true, true);
}
template <typename Unit> CStrT<Unit>& CStrT<Unit>::TrimLeftCharsNoCase(const Unit* symbols) {
    return strunits::TrimSet(*this, symbols, true, true, false);
}
template <typename Unit> CStrT<Unit>& CStrT<Unit>::TrimRightCharsNoCase(const Unit* symbols) {
    return strunits::TrimSet(*this, symbols, true, false, true);
}
template <typename Unit> CStrT<Unit>& CStrT<Unit>::TrimCharsNoCase(const Unit* symbols) {
    return strunits::TrimSet(*this, symbols, true, true, true);
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::TrimLeftCharClass(CharClassMask mask) {
    return strunits::TrimClass(*this, mask, true, false);
}
template <typename Unit> CStrT<Unit>& CStrT<Unit>::TrimRightCharClass(CharClassMask mask) {
    return strunits::TrimClass(*this, mask, false, true);
}
template <typename Unit> CStrT<Unit>& CStrT<Unit>::TrimCharClass(CharClassMask mask) {
    return strunits::TrimClass(*this, mask, true, true);
}

// ---- prefix and suffix ----

namespace strunits {

// Length of a zero-terminated affix when the n units at b start (atEnd: end) with it, else 0.
template <typename Unit>
inline uint32_t AffixLength(const Unit* b, uint32_t n, const Unit* affix, bool atEnd, bool incase) {
    if (!affix)
        return 0;
    uint32_t m = 0;
    while (affix[m]) {
        if (++m > n)
            return 0;
    }
    if (m == 0)
        return 0;
    return UnitsEqual(atEnd ? b + n - m : b, affix, m, incase) ? m : 0;
}

} // namespace strunits

template <typename Unit> CStrT<Unit>& CStrT<Unit>::RemovePrefix(const Unit* prefix) {
    if (const uint32_t m = strunits::AffixLength(buffer_, length_, prefix, false, false))
        Delete(0, static_cast<int>(m));
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::RemovePrefixNoCase(const Unit* prefix) {
    if (const uint32_t m = strunits::AffixLength(buffer_, length_, prefix, false, true))
        Delete(0, static_cast<int>(m));
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::RemoveSuffix(const Unit* suffix) {
    if (const uint32_t m = strunits::AffixLength(buffer_, length_, suffix, true, false))
        Truncate(static_cast<int>(length_ - m));
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::RemoveSuffixNoCase(const Unit* suffix) {
    if (const uint32_t m = strunits::AffixLength(buffer_, length_, suffix, true, true))
        Truncate(static_cast<int>(length_ - m));
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::RemovePrefixAndSuffix(const Unit* text) {
    return RemovePrefix(text).RemoveSuffix(text);
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::RemovePrefixAndSuffixNoCase(const Unit* text) {
    return RemovePrefixNoCase(text).RemoveSuffixNoCase(text);
}
