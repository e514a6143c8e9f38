/*
 * Keeps one chain interpreter per text width in an atomic pointer and forwards each call to the
 * installed one, answering 0 when none is. Installing swaps all three and returns the previous
 * set, so a caller can restore it.
 */
#include "regex/founditem.h"

#include <atomic>

namespace {
std::atomic<FoundItemChainW> g_chainW{nullptr};
std::atomic<FoundItemChainA> g_chainA{nullptr};
std::atomic<FoundItemChain32> g_chain32{nullptr};
} // namespace

FoundItemInterpreters InstallFoundItemInterpreters(const FoundItemInterpreters& interpreters) {
    FoundItemInterpreters before;
    // Each width is exchanged on its own, so a concurrent call may briefly see new and old
    // interpreters mixed.
    before.utf16 = g_chainW.exchange(interpreters.utf16);
    before.bytes = g_chainA.exchange(interpreters.bytes);
    before.codePoints = g_chain32.exchange(interpreters.codePoints);
    return before;
}

int CallFoundItemFuncsW(CStrW& foundItem, const CStrW& templateText, int position) {
    // Loading once means the null check and the call use the same pointer even if another thread
    // installs meanwhile.
    FoundItemChainW f = g_chainW.load();
    return f ? f(foundItem, templateText, position) : 0;
}
int CallFoundItemFuncsA(CStrA& foundItem, const CStrA& templateText, int position) {
    FoundItemChainA f = g_chainA.load();
    return f ? f(foundItem, templateText, position) : 0;
}
int CallFoundItemFuncs32(CStr32& foundItem, const CStr32& templateText, int position) {
    FoundItemChain32 f = g_chain32.load();
    return f ? f(foundItem, templateText, position) : 0;
}
