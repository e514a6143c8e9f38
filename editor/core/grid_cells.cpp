// What the cells of the page show beyond their texts: the cut of a long text, the longest text the in-place editor
// opens on, and the width of the row-number column.
#include "editor/core/grid_view.h"

#include <algorithm>

#include "editor/core/prompts.h"
#include "tmx/model.h"

void CutForCell(CStrW& text) {
    if (text.GetLength() <= kCellShownUnits)
        return;
    int keep = kCellShownUnits;
    // The first unit of a surrogate pair goes with its partner.
    if (const char16_t last = text.GetAt(keep - 1); last >= 0xD800 && last <= 0xDBFF)
        --keep;
    // A new string, so that the long text's buffer goes.
    CStrW cut(text.GetBuffer(), 0, keep);
    cut.Append(u"\u2026");
    text = std::move(cut);
}

void GridView::CellShownText(int g, int c, CStrW& out) const {
    // A segment is read only as far as the cell shows it (one unit more tells that it goes on).
    if (const int v = ViewRowOfGridRow(g); v >= 0 && (c == 1 || c == 2))
        Model()->GetViewRowTextHead(v, c == 2, kCellShownUnits + 1, out);
    else
        CellText(g, c, out);
    CutForCell(out);
}

bool GridView::CanEditInCell(int g, int c) const {
    const int v = ViewRowOfGridRow(g);
    if (v < 0 || (c != 1 && c != 2))
        return true; // not a text the editor would open on
    // Only as much of the text is read as tells whether it fits.
    CStrW head;
    Model()->GetViewRowTextHead(v, c == 2, kCellEditUnits + 1, head);
    return head.GetLength() <= kCellEditUnits;
}

void GridView::TellEditInDetailedView() {
    if (ports_.prompts)
        ports_.prompts->Inform(u"This text is too long to be edited in its cell. Please edit it in the detailed view "
                               u"(View > Detailed view).");
}

int GridView::NumberColumnWidth() const {
    CStrW largest;
    largest.Format(u"%d", std::max(state_.FirstRow + state_.PageRows, 1));
    const CTmxModel* m = Model();
    const bool mark = m && m->FilterActive == 1 && state_.PageRows > 0;
    // In a font whose digits differ in width, a smaller number of as many digits may be wider than the largest
    // ("10" beside "11"): no number of the page is wider than the font's widest digit as often as the largest
    // number has digits.
    int widestDigit = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d) {
        const char16_t digit[] = {d, 0};
        widestDigit = std::max(widestDigit, ports_.grid->TextWidth(CStrW(digit)));
    }
    const int widest = std::max(ports_.grid->TextWidth(largest), largest.GetLength() * widestDigit);
    return widest + 2 * kNumberMargin + (mark ? kFilterMarkWidth : 0);
}
