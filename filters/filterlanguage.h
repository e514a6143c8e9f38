// The custom-filter language: filter lines cut into groups of tag lines, each group read into its conditions
// once, and the test of one row (its source and target text) against every group.
//
// A filter is a list of lines. Lines of two to five asterisks separate groups; other lines that begin with '*'
// are comments; a line that begins with a tag name (ignoring case) is a condition with the rest of the line as
// its argument. A row passes a group when it passes every condition of the group.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "text/matchresult.h"
#include "text/str.h"

// Normalises the lines in place: in every line "****" and then "***" become "**" (arguments included), then the
// lines that are empty or begin with neither '*' nor '<' are removed. origins (when given) receives, for each
// line kept, its index in the list as it was given.
void NormalizeFilterLines(CItemList& lines, std::vector<int>* origins);

class CCustomFilter {
  public:
    // Normalises lines in place (NormalizeFilterLines) and reads every group: its conditions, tidied arguments
    // and compiled expressions, ready for many rows. Line numbers below are indexes into lines as given.
    explicit CCustomFilter(CItemList& lines);
    CCustomFilter(const CCustomFilter&) = delete;
    CCustomFilter& operator=(const CCustomFilter&) = delete;
    ~CCustomFilter();

    // Groups with at least one condition; a group that read no tag marks nothing and is left out.
    int GroupCount() const { return int(groups_.size()); }
    // The number of groups that the row with these texts passes.
    int PassedGroups(const CStrW& source, const CStrW& target);

    // Lines whose expression does not compile (such an expression finds nothing), in order.
    std::vector<int> MalformedLines() const;
    // Lines whose expression ran out of its step budget on some row tested so far (the condition then failed
    // for that row), in order.
    std::vector<int> TooComplexLines() const;

    struct Group;
    struct RowForms;

  private:
    std::vector<std::unique_ptr<Group>> groups_;
    std::unique_ptr<RowForms> forms_;
    std::vector<int> malformed_;
    std::vector<uint8_t> tooComplex_; // per line as given
};
