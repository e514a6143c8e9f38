// The main frame's status bar: seven panes (message, Caps, Num and Scroll Lock, source and target language, the
// row range) and a gauge over the message pane that shows the progress of long operations, with a Stop button
// while the operation offers to stop.
#pragma once

#include <wx/statusbr.h>
#include <wx/timer.h>

#include "editor/core/progress.h"

class wxButton;
class wxGauge;

class CProgStatusBar : public wxStatusBar, public Progress {
  public:
    enum Pane { kMessage, kCaps, kNum, kScroll, kSrcLang, kTgtLang, kRowRange, kPaneCount };
    static constexpr const char* kIdleText = "Ready";

    explicit CProgStatusBar(wxWindow* parent);

    // Shows the gauge at p (1 to 100) and repaints it; 0 hides it and shows the idle text.
    void SetProgress(unsigned p);
    bool GaugeShown() const;
    int GaugeValue() const;

    // Progress
    void SetPercent(int percent) override { SetProgress(percent < 0 ? 0 : static_cast<unsigned>(percent)); }
    void AllowStop(bool allowed) override;
    bool StopRequested() const override { return stopRequested_; }
    void RequestStop() { stopRequested_ = true; }

  private:
    void OnSize(wxSizeEvent& event);
    void OnLockTimer(wxTimerEvent&);
    void PlaceGauge();

    wxGauge* gauge_;
    wxButton* stop_;
    wxTimer lockTimer_;
    bool stopAllowed_ = false;
    bool stopRequested_ = false;
    bool x11_ = false;
};
