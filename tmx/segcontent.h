// Segment content that an XML parser accepts, made from a text that a user typed.
#pragma once

#include "text/str.h"

// Returns the text as well-formed content of a "<seg>" element: a '&' that does not begin a character reference to
// an XML character or a reference to one of the five predefined entities (amp, lt, gt, quot, apos) becomes "&amp;";
// a '<' that does not begin a well-formed start, end or empty-element tag, or whose tag has no partner in the text
// (a start tag never closed, an end tag never opened or crossing another element), becomes "&lt;"; the '>' of a
// "]]>" in the text becomes "&gt;". Tags and references that are well-formed stay as they are, so a well-formed
// text comes back unchanged.
CStrW MakeWellFormedSegmentContent(const CStrW& text);
// The same into out, true, when the text needs a change; false, out untouched, when it is well-formed as it stands.
bool WellFormedSegmentContent(const CStrW& text, CStrW& out);

// Plain text as segment content that reads back as that text: '&', '<' and '>' become "&amp;", "&lt;" and "&gt;",
// as the writers escape a text whose XML tags were removed.
CStrW EscapeSegmentText(const CStrW& text);
