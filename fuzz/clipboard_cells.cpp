// The clipboard's cell form on arbitrary text: reading never fails, and rows written and read again come back the
// same.
#include "editor/core/clipboard_cells.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool Same(const clipcells::Rows& a, const clipcells::Rows& b) {
    if (a.size() != b.size())
        return false;
    for (size_t r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size())
            return false;
        for (size_t c = 0; c < a[r].size(); ++c)
            if (!(a[r][c] == b[r][c]))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each byte one unit; the low ones stand for the units that matter to the form.
    static const char16_t kSpecial[] = {u'"', u'\t', u'\n', u'\r', u'a', u' ', u'\u00E9', u'\xD800'};
    CStrW text;
    for (size_t i = 0; i < size; ++i)
        text.Append(data[i] < 8 ? kSpecial[data[i]] : char16_t(data[i]));
    const clipcells::Rows rows = clipcells::Read(text);
    if (rows.empty())
        std::abort();
    for (const auto& cells : rows)
        if (cells.empty())
            std::abort();
    if (!Same(clipcells::Read(clipcells::Write(rows)), rows))
        std::abort();
    return 0;
}
