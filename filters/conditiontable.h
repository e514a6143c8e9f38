// The conditions of one group of a custom filter: one entry per tag, filled from the group's tag lines by the
// tag's argument kind.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/tags.h"
#include "text/matchresult.h"
#include "text/str.h"

struct ConditionEntry {
    int32_t Used = 0;        // 1 once a line of the group added something
    CStrW Text;              // TagNoArgument: the last line's argument
    CStrArrayW Texts;        // TagTextList: one text per line
    CStrArrayW SourceTexts;  // TagTextPairs: element k paired with TargetTexts[k]
    CStrArrayW TargetTexts;
    CItemList Items;         // TagPatternGroups, TagTextNumbers: text and integer (the item's tag)
    int32_t Number = 0;      // TagNumber: the last line's number
    std::vector<int> Lines;  // the filter line of each text or item, in order
};

class ConditionTable {
  public:
    ConditionTable() = default;
    // Every entry unused, every text and list emptied, every number 0.
    void Reset();
    // The number of used entries; 0 when the group read no tag.
    int AnyUsed() const;
    const ConditionEntry& Entry(int tag) const { return entries_[tag]; }
    // Reads the argument of a line of tag into its entry, as the tag's kind says; an argument of the wrong form
    // leaves the entry as it was. line is the filter line's number, kept with what it adds.
    void ReadArgument(int tag, const CStrW& argument, int line);

  private:
    ConditionEntry entries_[kTagCount];
};
