// The found-item function library: the 71 named text functions that a replacement template can run on the text
// of a match ("$&tolower{}&trim{}"), the table that names them and the interpreter of a chain of calls.
//
// A chain is "&name{arguments}" repeated with nothing in between. Names are matched exactly; the argument text is
// unescaped (\\ \t \n \r \0 \( \) \{ \} and \x with up to four hexadecimal digits), then split at commas outside
// quotes. Every function works on the found item in place and leaves it unchanged when its arguments are unusable.
//
// Each function is one template over the unit width: the UTF-16 layer is the one the editor runs; the byte and
// code-point layers are reached through their own interpreters.
#pragma once

#include <atomic>

#include "text/ptrarray.h"
#include "text/str.h"

template <typename Unit> struct FoundItemArgs;

using FoundItemHandlerW = void (*)(CStrW& foundItem, const FoundItemArgs<char16_t>& arguments);
using FoundItemHandlerA = void (*)(CStrA& foundItem, const FoundItemArgs<char>& arguments);
using FoundItemHandler32 = void (*)(CStr32& foundItem, const FoundItemArgs<char32_t>& arguments);

// One record of the table. maxArgs, minArgs and the help text are documentation only: each function checks its
// own arguments.
struct FoundItemFunc {
    FoundItemHandlerW handler;
    FoundItemHandlerA handlerA;
    FoundItemHandler32 handler32;
    const char16_t* name;
    int maxArgs;
    int minArgs;
    const char16_t* help; // "#fname#{signature}", then description lines each after a line feed
};

inline constexpr int kFoundItemFuncCount = 71;
extern const FoundItemFunc FoundItemFuncTable[kFoundItemFuncCount];

// The layer the last chain ran in: 0 bytes, 1 UTF-16, 2 code points. Written only by the three interpreters.
extern std::atomic<int> TextMode;

// Index of the record whose name equals name exactly (case-sensitive), or -1.
int FindFoundItemFunc(const CStrW& name);

// Resolves the escapes of a name or argument text in place.
void UnescapeFuncTextW(CStrW& text);
void UnescapeFuncTextA(CStrA& text);
void UnescapeFuncText32(CStr32& text);

// Fills arguments with the arguments of an (unescaped) argument text; always at least one element.
void SplitFoundItemArgsW(const CStrW& argumentText, CStrArrayW& arguments);

// Runs one function of the table on foundItem with an unescaped argument text; false for an index outside it.
bool ApplyFoundItemFuncW(int index, CStrW& foundItem, const CStrW& argumentText);

// The chain interpreters: run the chain whose first "&" stands at position of templateText and return the number
// of units from the "$" before position through the chain's last "}", or 0 when there is no well-formed chain
// there (links before the faulty one have then already changed the item). Parsed chains are kept per thread,
// keyed by template text and position, so a replace-all reads each chain once.
int RunFoundItemChainW(CStrW& foundItem, const CStrW& templateText, int position);
int RunFoundItemChainA(CStrA& foundItem, const CStrA& templateText, int position);
int RunFoundItemChain32(CStr32& foundItem, const CStr32& templateText, int position);

// Installs the three interpreters into the replacement templates' hook (regex/founditem.h). Programs call it
// once at start-up, after LibraryStartup.
void InstallFoundItemFunctions();
