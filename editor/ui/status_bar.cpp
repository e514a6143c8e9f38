/*
 * Builds the main frame's status bar: panes sized from sample texts, plus a painted gauge and a
 * Stop button laid over the message pane. SetPercent and StopRequested pass through the throttle
 * to Yield, which lets the toolkit paint and, only while stopping is allowed, also delivers input.
 * SetProgress and AllowStop both end in UpdateBusy, which installs the BusyFilter while the gauge
 * shows or stopping is allowed and removes it otherwise. On X11 a timer polls the lock keys into
 * their panes.
 */
#include "editor/ui/status_bar.h"

#include <algorithm>
#include <climits>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/settings.h>
#include <wx/utils.h>

namespace {

// Room beside a pane's text: the pane's border and the text's margins.
constexpr int kPanePadding = 16;

// Pane widths measured on their widest texts: the lock names, the language defaults and the row range of a
// million rows (never narrower than 28 underscores).
const char* const kPaneSamples[CProgStatusBar::kPaneCount] = {
    "", "CAP", "NUM", "SCRL", "EN-US", "RU-RU", "1000000 - 1002000 of 1002000"};

} // namespace

// The gauge: a bar filled from the left as high as the pane it covers.
class CProgStatusBar::PaneGauge : public wxWindow {
  public:
    // With wxBG_STYLE_PAINT and a buffered DC, Draw paints the whole client area itself, with no
    // erase step.
    explicit PaneGauge(wxWindow* parent) : wxWindow(parent, 1) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Draw(); });
    }
    int GetValue() const { return value_; }
    // Repaints only when the value changes, so repeated calls with the same percentage cost
    // nothing.
    void SetValue(int value) {
        if (value == value_)
            return;
        value_ = value;
        Refresh(false);
    }

  private:
    void Draw() {
        wxAutoBufferedPaintDC dc(this);
        const wxSize size = GetClientSize();
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
        dc.DrawRectangle(0, 0, size.x, size.y);
        // The fill spans the inside of the one-pixel border: on a gauge 202 pixels wide at 50,
        // (202 - 2) * 50 / 100 = 100 pixels.
        const int fill = (size.x - 2) * value_ / 100;
        if (fill > 0) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
            dc.DrawRectangle(1, 1, fill, size.y - 2);
        }
    }
    int value_ = 0;
};

// While an operation runs, the program's input goes nowhere but to the Stop button; Esc asks to stop, and the
// window cannot be closed under the operation.
class CProgStatusBar::BusyFilter : public wxEventFilter {
  public:
    explicit BusyFilter(CProgStatusBar& bar) : bar_(bar) { wxEvtHandler::AddFilter(this); }
    ~BusyFilter() override { wxEvtHandler::RemoveFilter(this); }
    // Close and Esc are handled before the Stop button's pass, so Esc never reaches any control.
    // Pointer motion passes so hovering still works. Any other user input, menu, button or
    // context-menu event is swallowed.
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_CLOSE_WINDOW) {
            auto& close = static_cast<wxCloseEvent&>(event);
            // A close that cannot be vetoed goes on as usual.
            if (!close.CanVeto())
                return Event_Skip;
            close.Veto();
            return Event_Processed;
        }
        if ((type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK) &&
            static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE) {
            // Esc is swallowed even while stopping is not allowed.
            if (bar_.stopAllowed_)
                bar_.RequestStop();
            return Event_Processed;
        }
        if (bar_.stopAllowed_ && event.GetEventObject() == bar_.stop_)
            return Event_Skip;
        if (type == wxEVT_MOTION || type == wxEVT_ENTER_WINDOW || type == wxEVT_LEAVE_WINDOW)
            return Event_Skip;
        if (event.GetEventCategory() == wxEVT_CATEGORY_USER_INPUT || type == wxEVT_MENU || type == wxEVT_BUTTON ||
            type == wxEVT_CONTEXT_MENU)
            return Event_Processed;
        return Event_Skip;
    }

  private:
    CProgStatusBar& bar_;
};

CProgStatusBar::CProgStatusBar(wxWindow* parent)
    : wxStatusBar(parent, wxID_ANY, wxSTB_DEFAULT_STYLE | wxCLIP_CHILDREN), lockTimer_(this) {
    SetFieldsCount(kPaneCount);
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    // -1 makes the message pane take whatever width the fixed panes leave.
    widths_[0] = -1;
    for (int i = 1; i < kPaneCount; ++i)
        widths_[i] = dc.GetTextExtent(kPaneSamples[i]).x + kPanePadding;
    // The row range pane is at least 28 underscores wide, whatever its sample measures.
    widths_[kRowRange] = std::max(widths_[kRowRange], dc.GetTextExtent(wxString('_', 28)).x + kPanePadding);
    languageMin_ = std::max(widths_[kSrcLang], widths_[kTgtLang]);
    // Language panes may grow to the width of 24 'x' characters, never below the wider default
    // code.
    languageMax_ = std::max(languageMin_, dc.GetTextExtent(wxString('x', 24)).x + kPanePadding);
    rangeMin_ = widths_[kRowRange];
    SetStatusWidths(kPaneCount, widths_);
    SetStatusText(kIdleText, kMessage);

    gauge_ = new PaneGauge(this);
    gauge_->Hide();
    stop_ = new wxButton(this, wxID_STOP, "Stop", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    stop_->Hide();
    stop_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RequestStop(); });
    Bind(wxEVT_SIZE, &CProgStatusBar::OnSize, this);

    // The lock states and a held Esc can be read on X11 only; elsewhere the lock panes stay empty.
    x11_ = wxGetDisplayInfo().type == wxDisplayX11;
    if (x11_) {
        Bind(wxEVT_TIMER, &CProgStatusBar::OnLockTimer, this);
        lockTimer_.Start(250);
    }
}

CProgStatusBar::~CProgStatusBar() = default;

void CProgStatusBar::OnSize(wxSizeEvent& event) {
    event.Skip();
    PlaceGauge();
}

void CProgStatusBar::PlaceGauge() {
    wxRect pane;
    // With no rectangle for the message pane nothing is placed.
    if (!GetFieldRect(kMessage, pane))
        return;
    if (stop_->IsShown()) {
        const int w = stop_->GetBestSize().x;
        // The button takes the right end of the pane at its best width, and the gauge gets the
        // rest less a 4-pixel gap. For example, a 300-pixel pane and a 60-pixel button put the
        // button at x + 240 and leave the gauge 236 pixels.
        stop_->SetSize(pane.GetRight() - w + 1, pane.y, w, pane.height);
        pane.width -= w + 4;
    }
    gauge_->SetSize(pane);
}

void CProgStatusBar::SetLanguageText(Pane pane, const wxString& code) {
    SetFittedText(pane, code, languageMin_, languageMax_);
}

void CProgStatusBar::SetRowRangeText(const wxString& range) { SetFittedText(kRowRange, range, rangeMin_, INT_MAX); }

void CProgStatusBar::SetFittedText(Pane pane, const wxString& text, int least, int most) {
    // Unchanged text returns at once. Otherwise the panes are laid out again and the gauge moved
    // only when the clamped width changed.
    if (GetStatusText(pane) == text)
        return;
    SetStatusText(text, pane);
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    // For example, a code measuring 30 pixels needs 46, raised to languageMin_ if that is wider.
    const int width = std::clamp(dc.GetTextExtent(text).x + kPanePadding, least, most);
    if (width == widths_[pane])
        return;
    widths_[pane] = width;
    SetStatusWidths(kPaneCount, widths_);
    PlaceGauge();
}

void CProgStatusBar::OnLockTimer(wxTimerEvent&) {
    const struct {
        Pane pane;
        wxKeyCode key;
        const char* text;
    } locks[] = {{kCaps, WXK_CAPITAL, "CAP"}, {kNum, WXK_NUMLOCK, "NUM"}, {kScroll, WXK_SCROLL, "SCRL"}};
    for (const auto& lock : locks) {
        // A lock that is on shows its name, one that is off leaves its pane empty, and a pane is
        // set only when its text differs.
        const wxString text = wxGetKeyState(lock.key) ? lock.text : "";
        if (GetStatusText(lock.pane) != text)
            SetStatusText(text, lock.pane);
    }
}

void CProgStatusBar::DoUpdateStatusText(int number) {
    wxRect pane;
    // Only invalidates the pane, so it is drawn with the window's next paint instead of at once.
    if (GetFieldRect(number, pane))
        RefreshRect(pane);
}

void CProgStatusBar::SetProgress(unsigned p) {
    if (p > 100)
        p = 100;
    const bool show = p != 0;
    // Only a switch between shown and hidden clears the message, shows Stop if stopping is
    // allowed, and updates the busy filter.
    if (show != gauge_->IsShown()) {
        SetStatusText(wxEmptyString, kMessage);
        gauge_->Show(show);
        stop_->Show(show && stopAllowed_);
        PlaceGauge();
        UpdateBusy();
    }
    gauge_->SetValue(static_cast<int>(p));
    // After hiding, the idle text is restored unless it is already there.
    if (!show && GetStatusText(kMessage) != kIdleText)
        SetStatusText(kIdleText, kMessage);
}

void CProgStatusBar::SetPercent(int percent) {
    // For example, -5 becomes 0 and 140 becomes 100.
    const int p = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    if (throttle_.ShouldPaint(p)) {
        SetProgress(static_cast<unsigned>(p));
        Yield();
    } else if (p == 0) {
        SetProgress(0); // nothing was running: only the idle text
    } else if (throttle_.InputDue()) {
        Yield(); // the window paints while the percentage stands (and Stop is answered)
    }
}

bool CProgStatusBar::StopRequested() const {
    // Replace all and the filters ask before every row: the Stop button and Esc are answered between two
    // percentages too.
    if (stopAllowed_ && !stopRequested_ && throttle_.InputDue())
        const_cast<CProgStatusBar*>(this)->Yield();
    return stopRequested_;
}

void CProgStatusBar::Yield() {
    // On X11 a held Esc, read from the keyboard state, counts as a stop request even without a key
    // event.
    if (stopAllowed_ && x11_ && wxGetKeyState(WXK_ESCAPE))
        stopRequested_ = true;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(stopAllowed_ ? wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT : wxEVT_CATEGORY_UI);
}

void CProgStatusBar::AllowStop(bool allowed) {
    stopAllowed_ = allowed;
    // Allowing clears an old request so it cannot end the next operation, while forbidding leaves
    // the flag as it is.
    if (allowed)
        stopRequested_ = false;
    stop_->Show(allowed && gauge_->IsShown());
    PlaceGauge();
    UpdateBusy();
}

void CProgStatusBar::UpdateBusy() {
    const bool busy = stopAllowed_ || gauge_->IsShown();
    // The filter registers itself on construction and unregisters when reset, so at most one
    // exists.
    if (busy && !busyFilter_)
        busyFilter_ = std::make_unique<BusyFilter>(*this);
    else if (!busy)
        busyFilter_.reset();
}

bool CProgStatusBar::GaugeShown() const { return gauge_->IsShown(); }

int CProgStatusBar::GaugeValue() const { return gauge_->GetValue(); }
