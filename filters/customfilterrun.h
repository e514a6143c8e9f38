// Custom filtering of a loaded model: the filter run and the filtered-row list built from its marks.
#pragma once

#include <functional>

#include "filters/customfilter.h"
#include "tmx/model.h"

// Runs the filter given by lines over every row (ApplyCustomFilter) and shows the rows that passed a group: 1 when
// the filter is on with at least one row; 0 when no row passed (the filter is then off) or the run was stopped
// (the filter and its list are then as they were). result receives what the run reports (the count, whether it
// was stopped, and the lines whose expressions were malformed or too complex), so the caller can say so once.
int RunCustomFilter(CTmxModel& model, CItemList& lines, CustomFilterResult& result,
                    const TmxProgress& progress = {}, const std::function<bool()>& stop = {});
