/*
 * Builds the out-of-memory message, adding the kept text on a line of its own only when it is not
 * empty.
 */
#include "editor/core/prompts.h"

CStrW NoMemoryText(const CStrW& what, const CStrW& kept) {
    CStrW text(u"Not enough memory is available to ");
    text.Append(what);
    text.Append(u'.');
    if (!kept.IsEmpty()) {
        text.Append(u'\n');
        text.Append(kept);
    }
    return text;
}
