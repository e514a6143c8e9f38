// Go to line and the scroll-pages bar: moving the row window to a row number, and paging by a track bar that
// stands for the whole document, served by the view's timer once the thumb has rested.
#pragma once

#include <cstdint>

#include "text/str.h"

class GridView;
class AppState;

namespace gotoline {

// "Line Number (1 - %d):" with the number of rows.
CStrW Label(int totalRows);
// The number proposed: the current row's, else the first row of the page.
int Proposed(const AppState& state);
// TargetRow for the text entered: its view row when it is a number of digits only from 1 to totalRows, else -1.
int TargetRow(const CStrW& text, int totalRows);
// "Please enter a number between 1 and %d." with the number of rows: the answer to any other text.
CStrW RangeMessage(int totalRows);

} // namespace gotoline

// Brings view row TargetRow into the grid and selects it in the current column (after the dialog's OK).
void GoToTargetRow(GridView& view);

// The paging state of the scroll-pages bar. Positions run from 0 (the first page) to TrackRange (the last page).
class ScrollPager {
  public:
    static constexpr uint32_t kStillMs = 100;

    // 1000 positions when there are more than 100 pages, else 100.
    static int TrackRange(int totalRows, int pageRows);
    // The thumb position of the row window now shown.
    static int PositionOf(const AppState& state);

    // The thumb was moved by the user to position at time now (ms).
    void OnThumbMoved(int position, uint32_t now);
    // After each fill: the thumb shows the row window (its position, or unchanged when the last page is shown and
    // the thumb already stands at the end). Returns the position the thumb is to show.
    int Sync(const AppState& state, int thumb);
    // A timer tick at now: serves a request once the thumb has been still for kStillMs. True when the page changed.
    bool OnTick(GridView& view, uint32_t now);

    bool Idle() const { return idle_; }
    int RequestPos() const { return requestPos_; }
    int ShownPos() const { return shownPos_; }

  private:
    int requestPos_ = 0;
    int shownPos_ = 0;
    uint32_t moveTick_ = 0;
    bool idle_ = true;
};
