// Blocks of cells as text on the clipboard, in the form spreadsheets exchange them: TAB between the cells of a row,
// LF between rows, and a cell that holds a TAB, a line break (LF or CR) or a double quote written in double quotes
// with its quotes doubled.
#pragma once

#include <vector>

#include "text/str.h"

namespace clipcells {

using Rows = std::vector<std::vector<CStrW>>;

// The text of rows. A last row of one empty cell below other rows is written as "" so that it is read back.
CStrW Write(const Rows& rows);

// The rows of text: cells end at a TAB, rows at an LF or a CR LF outside quotes; a cell that starts with a double
// quote and ends with one is quoted ("" stands for one quote inside) when its text needs the quotes (it holds a
// TAB, a line break or a quote, or is empty); any other cell is read as written. A line end at the very end of the
// text ends the last row. An empty text is one empty cell.
Rows Read(const CStrW& text);

} // namespace clipcells
