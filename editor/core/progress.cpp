#include "editor/core/progress.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

#include "editor/core/prompts.h"
#include "text/parallel.h"

int ProgressPercent(int step, int total) {
    if (step == -1 || total <= 0)
        return 0;
    const int64_t scaled = int64_t(step) * 100;
    const int64_t rounded = scaled >= 0 ? (scaled + total / 2) / total : -((-scaled + total / 2) / total);
    return static_cast<int>(rounded < 0 ? 0 : rounded > 100 ? 100 : rounded);
}

int GaugePercent(int step, int total) {
    if (step == -1)
        return 0;
    const int percent = ProgressPercent(step, total);
    return percent > 0 ? percent : 1;
}

void ReportProgress(Progress* progress, int step, int total, int flag) {
    if (progress)
        progress->SetPercent(GaugePercent(step, total));
}

TmxProgress ProgressCallback(Progress* progress) {
    return [progress](int step, int total, int flag) { ReportProgress(progress, step, total, flag); };
}

void RunReportingProgress(Progress* progress, int percent, const std::function<void()>& work) {
    if (!progress) {
        work();
        return;
    }
    if (percent > 0)
        progress->SetPercent(percent); // the gauge shows before the step, however long the step's start takes
    std::exception_ptr error;
    CPooledThread working;
    try {
        working = CPooledThread([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        work();
        return;
    }
    // A report that throws (the gauge had no memory to paint) ends the reporting, not the work: what the work does
    // (it may be writing or renaming files) is done before anything leaves, so that the caller's handling of the
    // failure sees it whole. Memory that ran out is said at once, and the gauge is not touched again.
    std::exception_ptr reportError;
    bool told = false;
    try {
        const auto start = std::chrono::steady_clock::now();
        for (auto wait = std::chrono::milliseconds(percent > 0 ? 10 : ProgressThrottle::kIntervalMs);
             !working.join_for(wait); wait = std::chrono::milliseconds(10)) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            progress->SetPercent(percent > 0 ? percent : int(1 + 98 * seconds / (seconds + 1)));
            told = true;
        }
    } catch (const std::bad_alloc&) {
        reportError = std::current_exception();
        MemoryRanShort();
    } catch (const std::length_error&) {
        reportError = std::current_exception();
        MemoryRanShort();
    } catch (...) {
        reportError = std::current_exception();
    }
    working.JoinKeeping(); // the work's own failure is in error
    if (error)
        std::rethrow_exception(error);
    if (reportError)
        std::rethrow_exception(reportError);
    if (told && percent <= 0)
        progress->SetPercent(0);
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
