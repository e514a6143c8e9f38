// Compound search expressions: pattern literals joined by two-character operators ("/a/i&!/b/"), replacements
// made of one parenthesised template per literal ("(?0X)&&(?0Y)"), the operator table, and the ignore-case
// option added to every literal of an expression.
//
// A text without the exact compound shape is no error: a split gives one item holding the whole text (tag 0).
#pragma once

#include <cstdint>

#include "text/matchresult.h"

// One operator: '&' followed by character joins a literal to the result of the literals before it.
struct CompoundOperator {
    uint32_t opCode;
    char16_t character;
    uint32_t enabled; // 1 = usable
};

// Op codes of the operators (the range operation each stands for on the running result A and the item's B).
enum : uint32_t {
    kCompoundNone = 0,      // refused as an operator
    kCompoundIntersect = 1, // "&&": IntersectRanges(A, B, 0)
    kCompoundEnclosed = 2,  // "&<": KeepEnclosedRanges(A, B)
    kCompoundSubtract = 3,  // "&!": SubtractRanges(A, B)
    kCompoundUnite = 4,     // "&|": UniteRanges(A, B)
    kCompoundXor = 5,       // "&^": XorRanges(A, B)
};

inline constexpr int kCompoundOperatorCount = 8;
extern const CompoundOperator CompoundOperatorTable[kCompoundOperatorCount];

// The op code of a usable operator character (in the table, enabled, op code not 0); 0 for any other
// character.
uint32_t CompoundOperatorCode(char32_t character);

// Splits a search expression into one item per literal with its options; each item's tag is the op code that
// joins it to the items before it (0 for the first). Resets out first. The number of items: 0 only for a
// released text, 1 (the whole text, tag 0) for a text that is not an exact compound expression.
int SplitCompoundPatternW(const CMatchResultW& expression, CItemList& out);
int SplitCompoundPatternA(const CMatchResultA& expression, CItemListA& out);
int SplitCompoundPattern32(const CMatchResult32& expression, CItemList32& out);

// Splits a replacement into its parenthesised templates (parentheses kept, tag 0), which '&' and one more
// character join. Resets out first; 0 only for a released text, 1 (the whole text) for any other text that is
// not an exact compound replacement.
int SplitCompoundReplacementW(const CMatchResultW& replacement, CItemList& out);
int SplitCompoundReplacementA(const CMatchResultA& replacement, CItemListA& out);
int SplitCompoundReplacement32(const CMatchResult32& replacement, CItemList32& out);

// Adds the option 'i' to a pattern literal, or to every literal of a compound expression, unless it already
// holds one. A text that is not a literal stays as it is; a text that is no exact compound expression gets at
// most an 'i' at its end.
CStrW& AddIgnoreCaseFlagW(CStrW& pattern);

// Combines the ranges of one item of a compound search into the running result with the operation of its op
// code; any other code leaves the running result as it is.
template <typename Unit>
CMatchResultT<Unit>& ApplyCompoundOperator(CMatchResultT<Unit>& running, const CMatchResultT<Unit>& item,
                                           uint32_t opCode);

// The most parts one compound search expression may join; a search of more parts is refused (finds nothing), as
// a pattern that is too complex (compile status kCompileTooComplex) would be.
inline constexpr int kCompoundMaxParts = 256;

// The compound search of the replacement engine. Search part 0 (its text a "/pattern/flags" literal) is found
// over a copy of the target with the groups of groupLists[0]; each later part p over a fresh copy of the
// target with groupLists[p] (a missing list is empty), combined into the running result strictly left to
// right with the operation of part p's tag. The target then takes the running result, and its ranges are
// resolved by the group priority of groupLists[0]; ranges of the other groups (which no template names, and whose
// text the replacement copies) then give way to those of lower groups, so that no stretch of the text is covered
// twice. Returns the number of ranges left: 0 when part 0 found nothing, nothing is left, or there are more than
// kCompoundMaxParts parts.
template <typename Unit>
int FindCompoundRanges(CMatchResultT<Unit>& target, const CItemListT<Unit>& searchParts,
                       const CPtrArrayT<CIntArray>& groupLists);

extern template CMatchResultW& ApplyCompoundOperator<char16_t>(CMatchResultW&, const CMatchResultW&,
                                                               uint32_t);
extern template CMatchResultA& ApplyCompoundOperator<char>(CMatchResultA&, const CMatchResultA&, uint32_t);
extern template CMatchResult32& ApplyCompoundOperator<char32_t>(CMatchResult32&, const CMatchResult32&,
                                                                uint32_t);
extern template int FindCompoundRanges<char16_t>(CMatchResultW&, const CItemList&,
                                                 const CPtrArrayT<CIntArray>&);
extern template int FindCompoundRanges<char>(CMatchResultA&, const CItemListA&, const CPtrArrayT<CIntArray>&);
extern template int FindCompoundRanges<char32_t>(CMatchResult32&, const CItemList32&,
                                                 const CPtrArrayT<CIntArray>&);
