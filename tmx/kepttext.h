// What an open keeps of its one reading of the file: the text, its line index and its languages.
#pragma once

#include <cstdint>

#include "text/files.h"
#include "text/lineend.h"
#include "text/mappedfile.h"
#include "tmx/langscan.h"
#include "tmx/model.h"

namespace tmx_open {

// What an open keeps of the rewrite: the text as the file holds it afterwards, in private memory, with the file's
// stamp, and the languages and the line index of that text, both made as it is produced.
struct KeptText {
    CPrivateText text;
    uint64_t units = 0;
    FileStamp stamp;
    tmx_langscan::CLanguageCollector languages;
    CLineSpanArray lines;
    bool indexFailed = false;

    // The languages and the lines of the first `available` units of the text (the whole when final), as far as they
    // decide them.
    void Read(uint64_t available, bool final) {
        languages.Feed(text.GetUnits(), available, final);
        IndexLines(int64_t(available), final);
    }

  private:
    // The line index that CMappedLineReader makes: a leading U+FEFF is skipped, the lines are walked in the library's
    // style, taken as CR LF when that is LineEndNone and the text holds a CR LF pair.
    void IndexLines(int64_t available, bool final) {
        if (indexFailed || available == 0)
            return;
        const char16_t* const units = text.GetUnits();
        const int64_t first = units[0] == 0xFEFF ? 1 : 0;
        const char16_t* const walked = units + first;
        const int64_t n = available - first;
        if (walkStyle_ < 0) {
            if (LibraryLineEndStyle != LineEndNone || n < 2) {
                if (!final && LibraryLineEndStyle == LineEndNone)
                    return;
                walkStyle_ = LibraryLineEndStyle;
            } else if (lineend_detail::HasCRLF(walked + pairFrom_, walked + n)) {
                walkStyle_ = LineEndCRLF;
            } else if (final) {
                walkStyle_ = LibraryLineEndStyle;
            } else {
                pairFrom_ = n - 1; // a CR there may pair with the next unit
                return;
            }
        }
        walkFrom_ = WalkLinesFrom(walked, walkFrom_, n, final, walkStyle_, [&](const char16_t* start, int64_t length) {
            indexFailed |= !lines.Add(int32_t(start - units), int32_t(length));
        });
        if (final)
            lines.Shrink();
    }

    int walkStyle_ = -1; // not yet known
    int64_t pairFrom_ = 0;
    int64_t walkFrom_ = 0;
};

} // namespace tmx_open
