// RTF codes and XML tags inside segment texts: the scanners that find them and the passes that remove them from
// one text. The model applies these to segment texts by their flag words; the detailed view colours the ranges
// that FindMarkupRanges reports.
#pragma once

#include "text/matchresult.h"
#include "text/str.h"

// Groups of the ranges the scanners report.
enum MarkupGroup : int {
    MarkupRtfCode = 1,     // an RTF group opening ('{' up to its first space) or a control word with its space
    MarkupTag = 2,         // a tag '<...>'
    MarkupEscapedTag = 3,  // an escaped tag "&lt;...&gt;"
    MarkupRtfGroupEnd = 4, // the '}' that closes an RTF group
};

// Groups nested deeper than this make a text count as having no RTF.
inline constexpr int kMaxRtfNesting = 64;

// Finds the RTF codes of m's text: the openings and closing braces of well-formed groups ('{' '\' word, a space,
// content, '}') and every backslash with the shortest run up to and including the next space (not across a line
// break). Escaped backslashes and braces ("\\", "\{", "\}") take no part. On success m's ranges hold the codes,
// m's tabs have become spaces, and the result is 1. Otherwise (no "{\", unbalanced braces, a group without a
// space after its control word, nesting deeper than kMaxRtfNesting) m's ranges are empty, its text is unchanged
// and the result is 0.
int FindRtfSpans(CMatchResultW& m);

// The group scanner on w's text as it stands (escapes not masked): records every group from the first "{\" at
// or after `from` on, its opening as a MarkupRtfCode range and its '}' as a MarkupRtfGroupEnd range. Returns the
// position of the last closing brace recorded, or -1 when the groups are not well formed or from is -1 (ranges
// recorded before the failure stay).
int FindRtfGroups(CMatchResultW& w, int from);

// Replaces m's ranges by the merged ranges of its RTF codes, tags and escaped tags (each group's ranges joined
// into maximal runs, sorted by position) and returns their number; m's text is left as it was.
int FindMarkupRanges(CMatchResultW& m);

// Removes the RTF codes that FindRtfSpans finds, then turns "\{", "\}" and "\\" into "{", "}" and "\". Tabs
// become spaces on the way. 1 when codes were removed; 0 with the text unchanged when FindRtfSpans finds none.
int RemoveRtfCodes(CStrW& text);

// "&#10;" read as a line break, then the named character references decoded.
void DecodeSegmentReferences(CStrW& text);
// One XML cleaning pass: tags removed (when balanced), references decoded (DecodeSegmentReferences), runs of spaces
// collapsed to one, and every " ." joined to ".".
void CleanXmlTags(CStrW& text);
