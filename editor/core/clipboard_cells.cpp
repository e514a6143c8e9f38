#include "editor/core/clipboard_cells.h"

namespace clipcells {

namespace {

bool NeedsQuotes(const CStrW& cell) {
    const char16_t* p = cell.GetBuffer();
    for (int i = 0, n = cell.GetLength(); i < n; ++i)
        if (p[i] == u'\t' || p[i] == u'\n' || p[i] == u'\r' || p[i] == u'"')
            return true;
    return false;
}

void AppendCell(CStrW& out, const CStrW& cell) {
    if (!NeedsQuotes(cell)) {
        out.Append(cell);
        return;
    }
    out.Append(u'"');
    const char16_t* p = cell.GetBuffer();
    for (int i = 0, n = cell.GetLength(); i < n; ++i) {
        if (p[i] == u'"')
            out.Append(u'"');
        out.Append(p[i]);
    }
    out.Append(u'"');
}

} // namespace

CStrW Write(const Rows& rows) {
    CStrW out;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r > 0)
            out.Append(u'\n');
        const std::vector<CStrW>& cells = rows[r];
        if (r > 0 && r + 1 == rows.size() && cells.size() == 1 && cells[0].IsEmpty()) {
            out.Append(u"\"\"");
            continue;
        }
        for (size_t c = 0; c < cells.size(); ++c) {
            if (c > 0)
                out.Append(u'\t');
            AppendCell(out, cells[c]);
        }
    }
    return out;
}

namespace {

bool IsCellEnd(const char16_t* p, int n, int i) {
    return i >= n || p[i] == u'\t' || p[i] == u'\n' || (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n');
}

// When a quoted cell starts at i (p[i] is a double quote) and ends at the end of the cell, its text goes to cell
// and the position after its closing quote comes back; else -1. Only a cell whose text needed the quotes (or ""
// for an empty cell) counts: "word" stays as written, as text from other programs means it.
int ReadQuoted(const char16_t* p, int n, int i, CStrW& cell) {
    bool needed = false;
    int j = i + 1;
    for (; j < n; ++j) {
        if (p[j] == u'"') {
            if (j + 1 < n && p[j + 1] == u'"') {
                needed = true;
                ++j;
                continue;
            }
            break;
        }
        needed |= p[j] == u'\t' || p[j] == u'\n' || p[j] == u'\r';
    }
    if (j >= n || !(needed || j == i + 1) || !IsCellEnd(p, n, j + 1))
        return -1;
    cell.Empty();
    for (int k = i + 1; k < j; ++k) {
        cell.Append(p[k]);
        if (p[k] == u'"')
            ++k;
    }
    return j + 1;
}

} // namespace

Rows Read(const CStrW& text) {
    const char16_t* p = text.GetBuffer();
    const int n = text.GetLength();
    Rows rows(1);
    CStrW cell;
    for (int i = 0;;) {
        const int quotedEnd = i < n && p[i] == u'"' ? ReadQuoted(p, n, i, cell) : -1;
        if (quotedEnd >= 0) {
            i = quotedEnd;
        } else {
            const int start = i;
            while (!IsCellEnd(p, n, i))
                ++i;
            cell.Assign(p + start, i - start);
        }
        rows.back().push_back(cell);
        if (i >= n)
            break;
        i += p[i] == u'\r' ? 2 : 1;
        if (p[i - 1] == u'\t')
            continue;
        if (i >= n)
            break; // a line end closes the text's last row
        rows.emplace_back();
    }
    return rows;
}

} // namespace clipcells
