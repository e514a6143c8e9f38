// The rules of the settings dialogs (language pair, font, split size): what they show first and how an accepted
// answer changes AppState. The windows are in editor/ui.
#pragma once

#include <optional>

#include "editor/core/app_state.h"

// The entries of the language-pair dialog's two lists (the same entries in both) and the entry selected first in
// each: the file's languages in their order, with SrcLang and TgtLang selected where the file has them (compared
// ignoring case). A stored code the file lacks, or a target equal to the source, gives way to the first entry that
// differs from the other list's choice (entry 0 for the source when the file has neither code), so a file of two
// languages or more always offers two different ones. Without file languages the lists hold SrcLang and TgtLang,
// with entries 0 and 1 selected.
struct LangPairLists {
    CStrArrayW entries;
    int source = 0;
    int target = 0;
};
LangPairLists PreselectLangPair(const AppState& state);

// A language code as the open file spells it: the entry of FileLanguages equal to code ignoring case, else code
// itself. The document loads the pair in the file's spelling, so units it adds carry the codes as the file's own
// units do.
CStrW LanguageAsInFile(const AppState& state, const CStrW& code);

// Accepting a language pair: when both texts equal the stored pair ignoring case nothing changes; otherwise
// SrcLang and TgtLang take the texts as given and the settings are saved. True when something was stored.
bool AcceptLangPair(AppState& state, const CStrW& source, const CStrW& target);

// The texts of the font dialog's four displays and the sample's format.
struct FontDisplay {
    CStrW face;
    CStrW size;
    CStrW bold;   // "Yes" only for weight 700
    CStrW italic; // "Yes" when GridItalic is not 0
};
FontDisplay DescribeFont(const AppState& state);

// A font chosen in the system's font dialog: a face of more than two characters becomes GridFontFace, the size
// in points GridFontSize, the weight (any weight) GridBold, italic GridItalic (0 or 1).
void AcceptChosenFont(AppState& state, const CStrW& face, int pointSize, int weight, bool italic);

inline constexpr int kMinSplitItems = 1;
inline constexpr int kMaxSplitItems = 1000000;

// The split-size dialog's text read as a count: the number, or nothing when it is not a whole number (an empty
// text, a sign, a letter); a number beyond the int range reads as such a whole number above the maximum.
std::optional<long long> ParseSplitCount(const CStrW& text);
// The message for a refused text, empty when it is accepted.
CStrW SplitCountProblem(const CStrW& text);
// Accepting a count within range: stored and saved when it differs from NumSplitItems.
void AcceptSplitCount(AppState& state, int count);
