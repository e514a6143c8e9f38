// The language scan: the distinct language codes of a TMX text's tuv elements.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "text/fingerprint.h"
#include "text/ptrarray.h"
#include "text/str.h"
#include "text/textutil.h"
#include "tmx/linematch.h"
#include "tmx/model.h"
#include "tmx/unitscan.h"

namespace tmx_langscan {

// Lower-case order, a text before any longer text it begins.
bool LessIgnoringCase(const CStrW& a, const CStrW& b);


// The distinct language codes of the tuv start tags of a text (read as XML reads them, so "en&#45;GB" is en-GB; as
// first spelled, compared ignoring case), read from unit 1 on (unit 0 is taken to be the byte-order mark). The text
// may arrive in pieces: each call reads the tags that begin in what is there, and a tag that may go on beyond it is
// read again by the next call.
class CLanguageCollector {
  public:
    // text holds `available` units, the same ones as at the last call and maybe more after them (it may have moved);
    // with final set they are the whole text. progress (when given) hears where the reading is, out of `available`.
    void Feed(const char16_t* text, uint64_t available, bool final, const TmxProgress* progress = nullptr) {
        if (!final && available < retryAt_)
            return;
        const char16_t* const end = text + available;
        const uint64_t s = uint64_t(GetProgressStep(int(std::min<uint64_t>(available, INT32_MAX))));
        for (;;) {
            if (progress && *progress && (pos_ % s == 0 || pos_ + 1 == available || pos_ >= lastReport_ + s)) {
                (*progress)(int(pos_ + 1), int(available), 1);
                lastReport_ = pos_;
            }
            // The next tuv start tag that carries a language; reading goes on where its tag ended.
            const char16_t* tag = text + pos_;
            tmx_lines::Span found;
            bool have = false;
            while (!have) {
                tag = tmx_scan::FindTuvStart(tag, end);
                // A tag whose reading may depend on units still to come waits for them.
                if (!final && end - tag < 5) {
                    pos_ = uint64_t(tag - text);
                    return;
                }
                if (end - tag < 4)
                    break;
                const char16_t* stop = tag + 1;
                have = tmx_lines::VariantLanguage(tag, end, found, &stop);
                if (!final && end - stop <= 1) {
                    pos_ = uint64_t(tag - text);
                    retryAt_ = available + (available - pos_); // again once there is twice as much to read
                    return;
                }
                tag = std::max(stop, tag + 1);
            }
            if (!have) {
                pos_ = available;
                return;
            }
            Add(found);
            pos_ = uint64_t(tag - text);
        }
    }

    // The reading goes on at unit `at` (a unit that starts no tag read before).
    void StartAt(uint64_t at) { pos_ = at; }
    // Where the reading stands: every tag that begins before it has been read.
    uint64_t Position() const { return pos_; }
    // Reads the tags that begin before unit `to`, from where the reading stands, in a text whose first `available`
    // units are at hand (all of it when final). A tag that begins before `to` is read whole, and the reading then
    // stands after it, also when that is beyond `to` (the tags that begin inside it are none); one whose reading may
    // depend on units not at hand waits for them.
    void FeedBefore(const char16_t* text, uint64_t available, bool final, uint64_t to) {
        const char16_t* const end = text + available;
        const char16_t* const searchEnd = text + std::min(available, to + 3); // a tag begins before `to`
        for (;;) {
            const char16_t* const tag = tmx_scan::FindTuvStart(text + pos_, searchEnd);
            if (tag >= text + to) {
                pos_ = std::max(pos_, to); // no tag begins in between; one read before may end beyond `to`
                return;
            }
            if ((!final && end - tag < 5) || end - tag < 4) {
                pos_ = uint64_t(tag - text); // none begins before tag
                return;
            }
            const char16_t* stop = tag + 1;
            tmx_lines::Span found;
            const bool have = tmx_lines::VariantLanguage(tag, end, found, &stop);
            if (!final && end - stop <= 1) {
                pos_ = uint64_t(tag - text); // read again with more at hand
                return;
            }
            pos_ = uint64_t(std::max(stop, tag + 1) - text);
            if (have)
                Add(found);
        }
    }
    // Takes in the codes that later read, as if it had read them here next.
    void Join(const CLanguageCollector& later) {
        for (int i = 0; i < later.codes_.GetCount(); ++i) {
            const CStrW& code = *later.codes_.ElementAt(i);
            AddCode(tmx_lines::Span{code.GetBuffer(), code.GetLength()});
        }
    }

    // The codes, sorted ignoring case with a prefix before longer texts, into languages; their number. None for a
    // text of fewer than 10 units.
    int Finish(CStrArrayW& languages, uint64_t units) {
        languages.RemoveAll();
        if (units < 10)
            return 0;
        std::vector<CStrW> sorted;
        sorted.reserve(size_t(codes_.GetCount()));
        for (int i = 0; i < codes_.GetCount(); ++i)
            sorted.push_back(*codes_.ElementAt(i));
        std::sort(sorted.begin(), sorted.end(), LessIgnoringCase);
        for (const CStrW& code : sorted)
            languages.Add(code);
        return languages.GetCount();
    }

  private:
    // Adds a code as a tag spells it (its attribute value's text), read as XML reads it.
    void Add(tmx_lines::Span spelled) {
        if (!tmx_xml::ReadsDifferently(spelled.p, size_t(spelled.n))) {
            AddCode(spelled);
            return;
        }
        read_.clear();
        tmx_xml::AppendAttributeValue(std::u16string_view(spelled.p, size_t(spelled.n)), read_);
        AddCode(tmx_lines::Span{read_.data(), int(read_.size())});
    }

    void AddCode(tmx_lines::Span code) {
        // Most tags repeat a code as it was first spelled: the first few codes are compared as they stand first.
        for (int k = 0; k < std::min(codes_.GetCount(), 8); ++k) {
            const CStrW& known = *codes_.ElementAt(k);
            if (known.GetLength() == code.n && std::equal(code.p, code.p + code.n, known.GetBuffer()))
                return;
        }
        lowered_.Assign(code.p, code.n);
        // Stored through GetAt: SetAt of a U+0000 (which a code may hold) would end the text there.
        for (int u = 0; u < code.n; ++u)
            lowered_.GetAt(u) = ToLowerUnit(code.p[u]);
        const TextFingerprint key = ComputeTextFingerprint(lowered_);
        // Codes are equal when their lower-case forms are: the fingerprint finds candidates, the texts decide.
        for (int e = seen_.Find(key); e >= 0 && e < seen_.GetCount(); ++e) {
            const FingerprintEntry* entry = seen_.ElementAt(e);
            if (entry->keyLow != key.crc32 || entry->keyHigh != key.adler32)
                break;
            if (codes_.ElementAt(entry->index)->EqualsNoCase(lowered_))
                return;
        }
        seen_.InsertSorted(FingerprintEntry(key, codes_.GetCount()));
        codes_.Add(code.p, code.n);
    }

    uint64_t pos_ = 1;
    uint64_t retryAt_ = 0;
    uint64_t lastReport_ = 0;
    CFingerprintArray seen_;
    CStrArrayW codes_;
    CStrW lowered_;
    std::u16string read_;
};

} // namespace tmx_langscan
