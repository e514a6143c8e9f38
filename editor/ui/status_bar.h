// The main frame's status bar: seven panes (message, Caps, Num and Scroll Lock, source and target language, the
// row range) and a gauge over the message pane that shows the progress of long operations, with a Stop button
// while the operation offers to stop.
#pragma once

#include <memory>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include "editor/core/clock.h"
#include "editor/core/progress.h"

class wxButton;
class wxEventFilter;

class CProgStatusBar : public wxStatusBar, public Progress {
  public:
    enum Pane { kMessage, kCaps, kNum, kScroll, kSrcLang, kTgtLang, kRowRange, kPaneCount };
    static constexpr const char* kIdleText = "Ready";

    explicit CProgStatusBar(wxWindow* parent);
    ~CProgStatusBar() override;

    // Shows a language code in its pane (kSrcLang or kTgtLang), the pane sized so that the code shows whole: never
    // narrower than for the default codes, never wider than about 24 characters.
    void SetLanguageText(Pane pane, const wxString& code);
    // Shows the row range, the pane grown for a range of more digits than a million rows have (never narrower
    // than for those).
    void SetRowRangeText(const wxString& range);

    // Shows the gauge at p (1 to 100); 0 hides it and shows the idle text. Paints nothing by itself.
    void SetProgress(unsigned p);
    bool GaugeShown() const;
    int GaugeValue() const;

    // Progress: a call that the throttle lets through moves the gauge and lets the status bar paint (and, while
    // the operation may stop, lets the Stop button and Esc through); the rest of the program takes no input
    // while the gauge is shown or stopping is allowed.
    void SetPercent(int percent) override;
    void AllowStop(bool allowed) override;
    bool StopRequested() const override;
    void RequestStop() { stopRequested_ = true; }

  protected:
    // A pane whose text changed is drawn with the rest of the window. (wx draws the whole window at once here: a
    // grid refilled just before would be drawn where its parts stood, before they took their new places.)
    void DoUpdateStatusText(int number) override;

  private:
    class PaneGauge;
    // While the gauge is shown or stopping is allowed, input other than Stop and Esc is dropped and closing
    // is refused.
    class BusyFilter;
    void OnSize(wxSizeEvent& event);
    void OnLockTimer(wxTimerEvent&);
    void PlaceGauge();
    // Shows text in pane, the pane as wide as the text needs, kept between least and most.
    void SetFittedText(Pane pane, const wxString& text, int least, int most);
    void UpdateBusy();
    // Lets the toolkit paint what is pending (the status bar: nothing else is invalidated while an operation
    // runs) and, while stopping is allowed, deliver the user's input.
    void Yield();

    int widths_[kPaneCount];
    int languageMin_ = 0, languageMax_ = 0; // the language panes' width limits
    int rangeMin_ = 0;                      // the row range pane's least width
    SystemClock clock_;
    mutable ProgressThrottle throttle_{clock_}; // StopRequested() looks at input too
    PaneGauge* gauge_;
    wxButton* stop_;
    wxTimer lockTimer_;
    std::unique_ptr<BusyFilter> busyFilter_;
    bool stopAllowed_ = false;
    bool stopRequested_ = false;
    bool x11_ = false;
};
