// Texts of the main frame's status panes.
#pragma once

#include "editor/core/app_state.h"

// "%d - %d of %d" with FirstRow + 1, FirstRow + PageRows and TotalRows; empty while TotalRows is 0.
CStrW RowRangeText(const AppState& state);
