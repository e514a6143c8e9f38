#include "editor/core/progress.h"

#include <cstdint>

int ProgressPercent(int step, int total) {
    if (step == -1 || total <= 0)
        return 0;
    const int64_t scaled = int64_t(step) * 100;
    const int64_t rounded = scaled >= 0 ? (scaled + total / 2) / total : -((-scaled + total / 2) / total);
    return static_cast<int>(rounded < 0 ? 0 : rounded > 100 ? 100 : rounded);
}

void ReportProgress(Progress* progress, int step, int total, int flag) {
    if (progress)
        progress->SetPercent(ProgressPercent(step, total));
}

TmxProgress ProgressCallback(Progress* progress) {
    return [progress](int step, int total, int flag) { ReportProgress(progress, step, total, flag); };
}

bool ProgressThrottle::ShouldPaint(int percent) {
    const uint32_t now = clock_.TickCount();
    if (percent == 0) {
        const bool wasRunning = running_;
        running_ = false;
        painted_ = 0;
        if (wasRunning)
            lastPaint_ = lastInput_ = now;
        return wasRunning;
    }
    if (running_ && (percent == painted_ || !Due(now, lastPaint_)))
        return false;
    running_ = true;
    painted_ = percent;
    lastPaint_ = lastInput_ = now;
    return true;
}

bool ProgressThrottle::InputDue() {
    const uint32_t now = clock_.TickCount();
    if (!Due(now, lastInput_))
        return false;
    lastInput_ = now;
    return true;
}
