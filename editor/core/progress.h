// The progress port of long operations: a gauge moved by percentages and a stop request.
//
// Long operations report (step, total, flag) through ReportProgress, at most once per percent or at the coarse
// steps of GetProgressStep, and end with a call of step -1, which hides the gauge. The core never pauses: the
// program's gauge repaints when it is moved.
#pragma once

#include <cstdint>
#include <functional>

#include "editor/core/clock.h"
#include "tmx/model.h"

class Progress {
  public:
    virtual ~Progress() = default;
    // Shows the gauge at percent (1 to 100); 0 hides it and brings back the idle text.
    virtual void SetPercent(int percent) = 0;
    // An operation that can stop without changing any file offers the stop request while it runs (true at its
    // start, false at its end): the program then shows the status bar's Stop button and listens to Esc.
    virtual void AllowStop(bool allowed) {}
    // True once the user asked the running operation to stop; cleared by AllowStop(true).
    virtual bool StopRequested() const { return false; }
};

// step * 100 / total rounded to the nearest integer, halves away from zero; step -1 gives 0. The result is held
// to 0 to 100 (a total of 0 or below gives 0).
int ProgressPercent(int step, int total);

// The percentage that a report (step, total) puts on the gauge: 0 for the final report (step -1), which hides the
// gauge; any other report comes from an operation that runs and shows ProgressPercent(step, total), held to at least
// 1: the gauge (and Stop, where the operation offers it) shows from the operation's first report, also where its
// first steps round to 0 % (the first row of more than 200).
int GaugePercent(int step, int total);

// Moves progress to GaugePercent(step, total); the flag (1 or 2 while running, 0 at the end) is not used.
// A null progress shows nothing.
void ReportProgress(Progress* progress, int step, int total, int flag);

// The callback form that the TMX library's long operations take, reporting to progress (may be null).
TmxProgress ProgressCallback(Progress* progress);

// Runs work, a step of an operation whose length is not known ahead, on a kept thread (on the calling thread where no
// thread can be had), and reports to progress from the calling thread while it runs, so the window goes on painting:
// at percent (from the step's start on), or with percent 0 on a gauge that moves on towards its end, half-way after a
// second. A moving gauge shows only once the step has taken kIntervalMs; a step that showed its own moving gauge and
// returns ends by hiding it. What work throws is thrown here once it has returned. A report that throws ends the
// reporting but not the work: its exception (memory that ran out, said at once with MemoryRanShort) is thrown only
// once the work has returned, so that whatever the work changed is done when the caller handles the failure (the
// work's own exception goes first where both threw).
void RunReportingProgress(Progress* progress, int percent, const std::function<void()>& work);

// Which progress calls let the program paint. Painting costs far more than the work between two calls, so the
// first call of an operation paints (the gauge appears), the last one paints (0: the gauge goes), and any other
// paints only when its percentage differs from the one painted last and kIntervalMs have passed since the last
// paint. The program also looks at its events every kIntervalMs (InputDue) when the percentage does not move: the
// window goes on painting through a long step that reports the same percentage, and while an operation may stop,
// the Stop button and Esc are answered within two intervals. A paint looks at the input too; a look at the input
// never holds back the next paint.
class ProgressThrottle {
  public:
    static constexpr uint32_t kIntervalMs = 50;
    explicit ProgressThrottle(const Clock& clock) : clock_(clock) {}

    // True when the call with this percentage (0 ends the operation) is to paint.
    bool ShouldPaint(int percent);
    // True when kIntervalMs have passed since the last paint or input check (which this one then is).
    bool InputDue();

  private:
    static bool Due(uint32_t now, uint32_t since) { return uint32_t(now - since) >= kIntervalMs; }

    const Clock& clock_;
    bool running_ = false;
    int painted_ = 0;
    uint32_t lastPaint_ = 0;
    uint32_t lastInput_ = 0;
};
