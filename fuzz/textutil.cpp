// The text utilities on arbitrary UTF-16 text: reference decoding, tag removal, splitting, dates and the longest
// common substring must neither crash nor break their invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "text/textutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int n = static_cast<int>(std::min<size_t>(size / 2, 4096));
    CStrW text;
    if (n > 0) {
        char16_t units[4096];
        std::memcpy(units, data, static_cast<size_t>(n) * 2);
        text.Assign(units, n);
    }

    CStrW decoded = text;
    DecodeCharacterReferences(decoded);
    if (decoded.GetLength() > text.GetLength())
        std::abort();

    CStrW stripped = text;
    RemoveTags(stripped);
    if (AreTagsBalanced(text) && HasBalancedTags(stripped))
        std::abort();

    // Splitting at a separator found in the text and joining again gives the text back.
    if (n > 1) {
        CStrW separator(text.GetBuffer(), n / 2, 1 + n % 3);
        CStrArrayW pieces;
        SplitByStringW(pieces, text, separator);
        CStrArrayW fields;
        SplitByCharW(fields, text, text.GetBuffer()[0]);
        CStrW joined;
        for (int i = 0; i < fields.GetCount(); ++i) {
            if (i > 0)
                joined.Append(text.GetBuffer()[0]);
            joined.Append(*fields.ElementAt(i));
        }
        if (!(joined == text))
            std::abort();
    }

    CStrW date = text;
    FormatTmxDate(date, n & 1);
    text.WordCount();
    SplitWords(text);

    const int half = std::min(n / 2, 512);
    CStrW first(text.GetBuffer(), 0, half), second(text.GetBuffer(), half, std::min(n - half, 512));
    CStrW common = LongestCommonSubstring(first, second, n & 1);
    if (common.GetLength() > first.GetLength() || common.GetLength() > second.GetLength())
        std::abort();
    return 0;
}
