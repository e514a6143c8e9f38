// The replacement engine: rewrites a match result's text range by range after a search expression (one
// "/pattern/flags" literal or several joined by compound operators) found the ranges, each range of a group that
// the replacement names becoming the expansion of its template.
//
// A replacement part that begins with "(" holds conditional groups "(?" number template ")": the template applies
// to the ranges of that group (0 the whole match). Any other part is a plain template that applies to the text
// around the matches (the gaps), the matches being copied. A template knows the escapes \\ \t \n \r \0 \( \) and
// \x with hexadecimal digits, and "$&", the found item, which may be followed by a chain of found-item function
// calls that change it first.
#pragma once

#include <memory>

#include "text/matchresult.h"

// Returns the rebuilt text; target's text is not changed, its ranges are those the text was rebuilt from. A null
// search expression or replacement, a pattern that does not compile or a search that finds nothing gives a copy
// of the target's text.
CStrW ReplaceByTemplateW(const char16_t* searchExpression, CMatchResultW& target, const char16_t* replacement);
CStrA ReplaceByTemplateA(const char* searchExpression, CMatchResultA& target, const char* replacement);
CStr32 ReplaceByTemplate32(const char32_t* searchExpression, CMatchResult32& target, const char32_t* replacement);

// One pattern rule prepared for many texts: the search expression compiled and the replacement read once.
// Replace gives what ReplaceByTemplateW gives for a match result of text, except that an empty replacement leaves every text as it is (a
// pattern rule never deletes with an empty replacement), and a search that runs out of its step budget sets
// tooComplex and leaves the text as it is. A compound search with as many replacement parts runs through
// ReplaceByTemplateW for each text (without the budget report).
class CPreparedReplacementW {
  public:
    CPreparedReplacementW();
    ~CPreparedReplacementW();
    // Returns the pattern's compile status (0 when it compiled).
    int Prepare(const CStrW& pattern, const CStrW& replacement);
    CStrW Replace(const CStrW& text, bool& tooComplex) const;
    // The same into out (another string than text), whose buffer is reused when the result fits.
    void Replace(const CStrW& text, CStrW& out, bool& tooComplex) const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
