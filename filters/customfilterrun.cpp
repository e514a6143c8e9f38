/*
 * Runs ApplyCustomFilter inside the model's marked-row filtering; the callback answers false when
 * the run was stopped, and result keeps the run's report.
 */
#include "filters/customfilterrun.h"

int RunCustomFilter(CTmxModel& model, CItemList& lines, CustomFilterResult& result, const TmxProgress& progress,
                    const std::function<bool()>& stop) {
    result = CustomFilterResult();
    return model.FilterMarkedRows([&] {
        result = ApplyCustomFilter(model, lines, progress, stop);
        return !result.Stopped;
    });
}
