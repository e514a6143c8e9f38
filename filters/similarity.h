// How alike two segment texts are, as a number from 0 to 1 in single precision. A character is one UTF-16 unit;
// case folding maps both sides through the unit table's lower-case forms.
#pragma once

#include <cstdint>

#include "text/str.h"

// Length of the longest common subsequence of two unit runs, units compared as they are (or both folded to
// lower case with fold).
uint32_t LcsLength(const char16_t* x, int m, const char16_t* y, int n, bool fold);

// The case-folded common subsequence divided by the longer length; 0 when either text is empty, 1 when the texts
// are equal ignoring case.
float LcsRatioNoCase(const CStrW& a, const CStrW& b);

// The exact and the case-folded common subsequences blended (a difference of case costs 0.29 of a character),
// divided by the longer length; 0 when either text is empty, 1 when they are equal.
float SimilarityRatio(const CStrW& a, const CStrW& b);

// Word-level similarity: the words of the two texts aligned by SimilarityRatio, scaled by how alike the texts'
// shapes (words as runs of 'A', the rest kept) are. The custom filter passes 0.3f as threshold.
float WordSimilarityRatio(const CStrW& a, const CStrW& b, float threshold);
