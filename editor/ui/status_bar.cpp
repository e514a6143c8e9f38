#include "editor/ui/status_bar.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/utils.h>

namespace {

// Pane widths measured on their widest texts: the lock names, the language defaults and 28 underscores.
const char* const kPaneSamples[CProgStatusBar::kPaneCount] = {
    "", "CAP", "NUM", "SCRL", "EN-US", "RU-RU", "____________________________"};

} // namespace

CProgStatusBar::CProgStatusBar(wxWindow* parent)
    : wxStatusBar(parent, wxID_ANY, wxSTB_DEFAULT_STYLE | wxCLIP_CHILDREN), lockTimer_(this) {
    SetFieldsCount(kPaneCount);
    int widths[kPaneCount];
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    widths[0] = -1;
    for (int i = 1; i < kPaneCount; ++i)
        widths[i] = dc.GetTextExtent(kPaneSamples[i]).x + 16;
    SetStatusWidths(kPaneCount, widths);
    SetStatusText(kIdleText, kMessage);

    gauge_ = new wxGauge(this, 1, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    gauge_->Hide();
    stop_ = new wxButton(this, wxID_STOP, "Stop", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    stop_->Hide();
    stop_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RequestStop(); });
    Bind(wxEVT_SIZE, &CProgStatusBar::OnSize, this);

    // The lock states and Esc can be read on X11 only; elsewhere the lock panes stay empty.
    x11_ = wxGetDisplayInfo().type == wxDisplayX11;
    if (x11_) {
        Bind(wxEVT_TIMER, &CProgStatusBar::OnLockTimer, this);
        lockTimer_.Start(250);
    }
}

void CProgStatusBar::OnSize(wxSizeEvent& event) {
    event.Skip();
    PlaceGauge();
}

void CProgStatusBar::PlaceGauge() {
    wxRect pane;
    if (!GetFieldRect(kMessage, pane))
        return;
    if (stop_->IsShown()) {
        const int w = stop_->GetBestSize().x;
        stop_->SetSize(pane.GetRight() - w + 1, pane.y, w, pane.height);
        pane.width -= w + 4;
    }
    gauge_->SetSize(pane);
}

void CProgStatusBar::OnLockTimer(wxTimerEvent&) {
    const struct {
        Pane pane;
        wxKeyCode key;
        const char* text;
    } locks[] = {{kCaps, WXK_CAPITAL, "CAP"}, {kNum, WXK_NUMLOCK, "NUM"}, {kScroll, WXK_SCROLL, "SCRL"}};
    for (const auto& lock : locks) {
        const wxString text = wxGetKeyState(lock.key) ? lock.text : "";
        if (GetStatusText(lock.pane) != text)
            SetStatusText(text, lock.pane);
    }
}

void CProgStatusBar::SetProgress(unsigned p) {
    if (p > 100)
        p = 100;
    const bool show = p != 0;
    if (show != gauge_->IsShown()) {
        SetStatusText(wxEmptyString, kMessage);
        gauge_->Show(show);
        stop_->Show(show && stopAllowed_);
        PlaceGauge();
    }
    if (static_cast<int>(p) != gauge_->GetValue())
        gauge_->SetValue(static_cast<int>(p));
    if (!show) {
        SetStatusText(kIdleText, kMessage);
        return;
    }
    // Let the window repaint; while the operation may stop, let the Stop button and a held Esc reach it too.
    if (stopAllowed_) {
        if (x11_ && wxGetKeyState(WXK_ESCAPE))
            stopRequested_ = true;
        wxSafeYield(this, true);
    }
    wxGetTopLevelParent(this)->Update();
}

void CProgStatusBar::AllowStop(bool allowed) {
    stopAllowed_ = allowed;
    if (allowed)
        stopRequested_ = false;
    stop_->Show(allowed && gauge_->IsShown());
    PlaceGauge();
}

bool CProgStatusBar::GaugeShown() const { return gauge_->IsShown(); }

int CProgStatusBar::GaugeValue() const { return gauge_->GetValue(); }
