#include "editor/core/prompts.h"

#include <atomic>

namespace {
std::atomic<void (*)()> memoryShortHandler{nullptr};
} // namespace

void MemoryRanShort() {
    if (void (*handler)() = memoryShortHandler.load())
        handler();
}

void SetMemoryShortHandler(void (*handler)()) { memoryShortHandler.store(handler); }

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
