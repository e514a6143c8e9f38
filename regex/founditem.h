// The entry through which replacement templates run found-item function chains ("$&name{args}&name{args}...").
// The chain interpreter lives in the found-item function library, which sits above this library; it installs its
// interpreters here when the program starts. Until one is installed every chain is left unexpanded.
#pragma once

#include "text/str.h"

// A chain interpreter: runs the chain whose first "&" stands at position of templateText on foundItem (changed in
// place) and returns the length of the chain plus one, or 0 when there is no well-formed chain there.
using FoundItemChainW = int (*)(CStrW& foundItem, const CStrW& templateText, int position);
using FoundItemChainA = int (*)(CStrA& foundItem, const CStrA& templateText, int position);
using FoundItemChain32 = int (*)(CStr32& foundItem, const CStr32& templateText, int position);

struct FoundItemInterpreters {
    FoundItemChainW utf16 = nullptr;
    FoundItemChainA bytes = nullptr;
    FoundItemChain32 codePoints = nullptr;
};

// Installs the interpreters (null members uninstall that width) and returns the ones installed before.
FoundItemInterpreters InstallFoundItemInterpreters(const FoundItemInterpreters& interpreters);

// Runs the installed interpreter of the width; 0 when none is installed.
int CallFoundItemFuncsW(CStrW& foundItem, const CStrW& templateText, int position);
int CallFoundItemFuncsA(CStrA& foundItem, const CStrA& templateText, int position);
int CallFoundItemFuncs32(CStr32& foundItem, const CStr32& templateText, int position);

inline int CallFoundItemFuncs(CStrW& foundItem, const CStrW& templateText, int position) {
    return CallFoundItemFuncsW(foundItem, templateText, position);
}
inline int CallFoundItemFuncs(CStrA& foundItem, const CStrA& templateText, int position) {
    return CallFoundItemFuncsA(foundItem, templateText, position);
}
inline int CallFoundItemFuncs(CStr32& foundItem, const CStr32& templateText, int position) {
    return CallFoundItemFuncs32(foundItem, templateText, position);
}
