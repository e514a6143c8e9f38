// View > Scroll pages (Alt+S): a vertical track bar docked beside the grid that stands for the whole document.
// Moving the thumb records the wanted page; the view's timer changes the page once the thumb has rested.
#include <chrono>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>

#include "editor/core/command_ids.h"
#include "editor/core/paging.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillon_view.h"
#include "editor/ui/search_commands.h"

namespace {

uint32_t NowMs() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

class ScrollPagesPane : public wxPanel, public ViewModePane {
  public:
    ScrollPagesPane(CMainFrame& frame, CQuillonView& view) : wxPanel(&view, wxID_ANY), frame_(frame), view_(view) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        slider_ = new wxSlider(this, wxID_ANY, 0, 0, 100, wxDefaultPosition, wxDefaultSize,
                               wxSL_VERTICAL | wxSL_AUTOTICKS);
        wxButton* close = NewCloseButton(this);
        SetRange(100);
        top->Add(slider_, 1, wxEXPAND | wxALL, 2);
        top->Add(close, 0, wxALL, 2);
        SetSizer(top);
        slider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
            if (!updating_ && frame_.State().TotalRows > 0)
                pager_.OnThumbMoved(slider_->GetValue(), NowMs());
        });
        close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Toggle(); });
        Hide();
    }

    void Toggle() {
        const AppState& s = frame_.State();
        if (on_) {
            on_ = false;
            view_.HidePane(this);
        } else if (s.TotalRows > 0 && s.TotalRows > s.PageRows) {
            on_ = true;
            Show();
            Sync();
            slider_->SetFocus();
        }
        frame_.States().Check(cmd::kViewScrollPages, on_);
        view_.Layout();
    }

    bool IsOn() const override { return on_; }
    void TurnOn(bool on) override {
        if (on != on_)
            Toggle();
    }

    // Each tick of the view's timer: a rested thumb's request is served, and the thumb follows the row window.
    void Tick() {
        if (!on_)
            return;
        const AppState& s = frame_.State();
        if (s.TotalRows <= s.PageRows) {
            Toggle();
            return;
        }
        pager_.OnTick(view_.Logic(), NowMs());
        if (s.FirstRow != syncedFirst_ || s.TotalRows != syncedTotal_)
            Sync();
    }

  private:
    // The track bar's range from 0, with a tick at every tenth of it.
    void SetRange(int range) {
        slider_->SetRange(0, range);
        slider_->ClearTicks();
        for (int i = 1; i <= 9; ++i)
            slider_->SetTick(range * i / 10);
    }
    void Sync() {
        const AppState& s = frame_.State();
        const int range = ScrollPager::TrackRange(s.TotalRows, s.PageRows);
        updating_ = true;
        if (slider_->GetMax() != range)
            SetRange(range);
        slider_->SetValue(pager_.Sync(s, slider_->GetValue()));
        updating_ = false;
        syncedFirst_ = s.FirstRow;
        syncedTotal_ = s.TotalRows;
    }

    CMainFrame& frame_;
    CQuillonView& view_;
    wxSlider* slider_ = nullptr;
    ScrollPager pager_;
    bool on_ = false;
    bool updating_ = false;
    int syncedFirst_ = -1, syncedTotal_ = -1;
};

} // namespace

void InstallScrollPages(CMainFrame& frame, CQuillonView& view) {
    auto* pane = new ScrollPagesPane(frame, view);
    // The grid and the track bar side by side, above the detailed view.
    wxSizer* column = view.GetSizer();
    column->Detach(view.Grid());
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(view.Grid(), 1, wxEXPAND);
    row->Add(pane, 0, wxEXPAND);
    column->Insert(0, row, 1, wxEXPAND);
    view.SetTimerWork([pane] { pane->Tick(); });
    view.SetScrollPagesPane(pane);
    frame.SetCommandHandler(cmd::kViewScrollPages, [pane] { pane->Toggle(); });
}
