// Segment texts and row editing on a model loaded from arbitrary bytes: the first 16 bytes are a script of
// operations (each byte an operation and a row), the rest is a UTF-16 file in the loader's layout, loaded for
// "en" to "de". After every operation each row must read (unless its unit was deleted directly), a unit's two
// segments must agree on deletion, and the edited texts must stay parallel to the units.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/tmxfolder.h"
#include "text/globals.h"
#include "tmx/model.h"

namespace {

void Check(const CTmxModel& m) {
    if (m.EditedSources.GetCount() != m.Units.GetCount() || m.EditedTargets.GetCount() != m.Units.GetCount())
        std::abort();
    for (int t = 0; t < m.Units.GetCount(); ++t) {
        const TmxTuRecord* u = m.Units.ElementAt(t);
        if (((u->SourceFlags ^ u->TargetFlags) & SegDeleted) != 0)
            std::abort();
    }
    CStrW text, head;
    // The head of a view row's text is the start of its whole text (the whole text read once for its heads).
    for (int v = 0; v < m.GetViewRowCount(); ++v)
        for (const bool target : {false, true}) {
            const int whole = target ? m.GetViewRowTargetText(v, text) : m.GetViewRowSourceText(v, text);
            for (const int limit : {1, 5, 64})
                if (m.GetViewRowTextHead(v, target, limit, head) != whole ||
                    head != text.Mid(0, std::min(limit, text.GetLength())))
                    std::abort();
        }
    // A row reads unless DeleteUnit was called on its unit directly.
    for (int r = 0; r < m.GetRowCount(); ++r) {
        const bool deleted = m.GetRowSourceFlags(r) & SegDeleted;
        if (m.GetRowSourceText(r, text) == deleted || m.GetRowTargetText(r, text) == deleted)
            std::abort();
    }
}

void Run(CTmxModel& m, uint8_t op, const CStrW& text) {
    const int r = int(op / 16) - 2; // -2 to 13
    switch (op % 16) {
    case 0: m.SetRowSourceText(r, text); break;
    case 1: m.SetRowTargetText(r, text); break;
    case 2: m.DeleteRow(r); break;
    case 3: m.InsertRow(r, text, text); break;
    case 4: m.RemoveRtfAllRows(); break;
    case 5: m.RemoveXmlAllRows(1 + (r & 1)); break;
    case 6: m.UndoRtfAllRows(); break;
    case 7: m.UndoXmlAllRows(1 + (r & 1)); break;
    case 8: m.RestoreAllRows(); break;
    case 9: m.RemoveRowSourceRtf(r); break;
    case 10: m.RemoveRowTargetXml(r, 2); break;
    case 11: m.UndoUnitSourceXml(r, 1); break;
    case 12: m.RestoreUnitSource(r); break;
    case 13: m.DeleteUnit(r); break;
    case 14: m.SetUnitTargetText(r, text); break;
    default: m.RestoreRowTarget(r); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibraryStartup();
    tmx_fuzz::MakeFolder("tmx_segments");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kScript = 16;
    if (size <= kScript)
        return 0;
    const std::string path = tmx_fuzz::WriteInput("input.tmx", data + kScript, size - kScript);

    CTmxModel model;
    model.LoadTmx(CStrW(CStrA(path.c_str())), CStrW(u"en"), CStrW(u"de"));
    const CStrW text(u"a {\\b b} &lt;i&gt;c&lt;/i&gt; <b>d</b> .");
    Check(model);
    for (size_t i = 0; i < kScript; ++i) {
        Run(model, data[i], text);
        Check(model);
    }
    model.Close();
    unlink(path.c_str());
    return 0;
}
