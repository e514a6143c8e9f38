// Helpers of the filter tests: filter lines from literals and the groups a row passes.
#pragma once

#include <initializer_list>
#include <string>

#include "filters/filterlanguage.h"
#include "text/globals.h"
#include "text/matchresult.h"

namespace filter_test {

inline CItemList Lines(std::initializer_list<std::u16string> lines) {
    LibraryStartup();
    CItemList list;
    for (const std::u16string& l : lines)
        list.items.Add(l.data(), int(l.size()));
    return list;
}

// The number of groups of the filter that the row passes.
inline int Passed(std::initializer_list<std::u16string> lines, const std::u16string& source,
                  const std::u16string& target) {
    CItemList list = Lines(lines);
    CCustomFilter filter(list);
    return filter.PassedGroups(CStrW(source.c_str()), CStrW(target.c_str()));
}

} // namespace filter_test
