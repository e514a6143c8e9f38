// Replacement rule lists: pairs of a search text and a replacement applied to one text in order, each rule
// working on the result of the rules before it, and the single-rule front ends.
//
// A search text with the shape of a pattern ("/pattern/flags", or several joined by compound operators) is a
// pattern rule: the replacement is a template (see regex/replacetemplate.h), and an empty one skips the rule. Any
// other search text is a plain rule: every occurrence, with both texts' escapes resolved, is replaced. "[BOF]" and
// "[EOF]" as the whole search text insert at the start or append at the end; a search text beginning with "[BOF]"
// or ending with its first "[EOF]" replaces only there. "^/text/" searches for text, and "^/text/i" ignores case.
#pragma once

#include "text/matchresult.h"

// rules: search and replacement texts alternating (an unpaired last search text is ignored). Plain rules start
// case-sensitive. Returns target, whose text is replaced by the result.
CStrW& ApplyReplaceRulesW(const CStrArrayW& rules, CStrW& target);
CStrA& ApplyReplaceRulesA(const CStrArrayA& rules, CStrA& target);
CStr32& ApplyReplaceRules32(const CStrArray32& rules, CStr32& target);

// The same over an item list. ignoreCase != 0 starts plain rules ignoring case and gives every pattern literal of
// the search texts the option "i" (written into rules). target takes the final text, fields and lists. A pattern
// rule whose result is empty empties the target and ends the list.
CMatchResultW& ApplyReplaceRuleItemsW(CItemList& rules, CMatchResultW& target, int ignoreCase);

// One rule given as two strings.
CStrW& SearchReplacePairW(CStrW& target, const CStrW& search, const CStrW& replacement);
CStrA& SearchReplacePairA(CStrA& target, const CStrA& search, const CStrA& replacement);
CStr32& SearchReplacePair32(CStr32& target, const CStr32& search, const CStr32& replacement);

// One rule given as two match results (copied: the caller's search text is never rewritten).
CMatchResultW& SearchReplaceTextW(const CMatchResultW& search, const CMatchResultW& replacement,
                                  CMatchResultW& target, int ignoreCase);
