// The progress port of long operations: a gauge moved by percentages and a stop request.
//
// Long operations report (step, total, flag) through ReportProgress, at most once per percent or at the coarse
// steps of GetProgressStep, and end with a call of step -1, which hides the gauge. The core never pauses: the
// program's gauge repaints when it is moved.
#pragma once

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

// Moves progress to ProgressPercent(step, total); the flag (1 or 2 while running, 0 at the end) is not used.
// A null progress shows nothing.
void ReportProgress(Progress* progress, int step, int total, int flag);

// The callback form that the TMX library's long operations take, reporting to progress (may be null).
TmxProgress ProgressCallback(Progress* progress);
