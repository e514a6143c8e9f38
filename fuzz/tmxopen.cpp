// Arbitrary bytes through the open path: rewrite, language scan and load (for the first two codes found, or a
// fixed pair), then every cell of the first rows. The same bytes through the open's one reading (PrepareTmxFile) must
// leave the same file and give the same languages and lines, also when it reads the file in small pieces at once. The files live in a temporary folder of the process.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/tmxfolder.h"
#include "text/globals.h"
#include "text/lineend.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"

namespace {
// The bytes of a kept text.
std::string_view View(const CMappedFile& text) {
    return text.GetSize() ? std::string_view(static_cast<const char*>(text.GetView()), size_t(text.GetSize()))
                          : std::string_view();
}
// The whole UTF-16 units of bytes, as the loader reads them (an odd last byte of a file is no unit).
std::string_view Units(std::string_view bytes) { return bytes.substr(0, bytes.size() / 2 * 2); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibraryStartup();
    tmx_fuzz::MakeFolder("tmxopen");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the line-end style (or -1: the file's own, as the open uses); the rest is the file.
    const int style = data[0] % 7 == 6 ? -1 : data[0] % 7;
    const std::string path = tmx_fuzz::WriteInput("input.tmx", data + 1, size - 1);
    const std::string once = tmx_fuzz::WriteInput("once.tmx", data + 1, size - 1);

    const int rewritten = RewriteTmxLayout(path.c_str(), style);
    const CStrW wpath{CStrA(path.c_str())};
    CStrArrayW languages;
    const int count = CollectFileLanguages(wpath, languages, [](int, int, int) {});
    CTmxModel model;
    const CStrW source = count >= 1 ? *languages.ElementAt(0) : CStrW(u"en");
    const CStrW target = count >= 2 ? *languages.ElementAt(1) : CStrW(u"de");
    model.LoadTmx(wpath, source, target, [](int, int, int) {});

    TmxOpenText open;
    if (PrepareTmxFile(once.c_str(), style, open) != rewritten)
        __builtin_trap();
    // The same reading in small pieces at once gives the same file, text, languages and lines.
    {
        const std::string piecesPath = tmx_fuzz::WriteInput("pieces.tmx", data + 1, size - 1);
        TmxOpenText pieces;
        SetTmxReadingPieces(1 + data[0] / 7 % 4, 16);
        const int result = PrepareTmxFile(piecesPath.c_str(), style, pieces);
        SetTmxReadingPieces(0, uint64_t(1) << 21);
        if (result != rewritten || tmx_fuzz::ReadBytes(once) != tmx_fuzz::ReadBytes(piecesPath) ||
            View(open.text) != View(pieces.text) ||
            open.indexed != pieces.indexed || open.lines.GetCount() != pieces.lines.GetCount() ||
            open.languages.GetCount() != pieces.languages.GetCount())
            __builtin_trap();
        for (int i = 0; i < open.lines.GetCount(); ++i)
            if (open.lines.ElementAt(i).start != pieces.lines.ElementAt(i).start ||
                open.lines.ElementAt(i).length != pieces.lines.ElementAt(i).length)
                __builtin_trap();
        for (int i = 0; i < open.languages.GetCount(); ++i)
            if (!(*open.languages.ElementAt(i) == *pieces.languages.ElementAt(i)))
                __builtin_trap();
        unlink(piecesPath.c_str());
    }
    if (rewritten) {
        const std::string a = tmx_fuzz::ReadBytes(path), b = tmx_fuzz::ReadBytes(once);
        if (a.size() != b.size())
            __builtin_trap();
        // Compared in whole units, as the loader reads them.
        if (Units(a) != Units(b) || Units(a) != Units(View(open.text)) || open.languages.GetCount() != count)
            __builtin_trap();
        for (int i = 0; i < count; ++i)
            if (!(*open.languages.ElementAt(i) == *languages.ElementAt(i)))
                __builtin_trap();
        // The copy is loaded with its body shared among three threads, the file on one: the same model.
        CTmxModel kept;
        kept.LoadThreads = {3, 0};
        kept.LoadTmx(open, CStrW(CStrA(once.c_str())), source, target);
        if (kept.File.GetLineCount() != model.File.GetLineCount() || kept.GetRowCount() != model.GetRowCount())
            __builtin_trap();
        if (kept.BodyLine != model.BodyLine || kept.BodyEndLine != model.BodyEndLine ||
            kept.ColumnCount != model.ColumnCount || kept.CreationDateAttr != model.CreationDateAttr ||
            kept.CreationIdAttr != model.CreationIdAttr)
            __builtin_trap();
        for (int k = 0; k + 2 < model.ColumnCount; ++k) {
            const bool attribute = k < model.AttributeNames.GetCount();
            const int p = attribute ? k : k - model.AttributeNames.GetCount();
            const CStrArrayW& a = attribute ? model.AttributeNames : model.PropTypes;
            const CStrArrayW& b = attribute ? kept.AttributeNames : kept.PropTypes;
            if (!(*a.ElementAt(p) == *b.ElementAt(p)))
                __builtin_trap();
            for (int t = 0; t < model.GetUnitCount(); ++t)
                if ((attribute ? model.HasUnitAttribute(t, p) != kept.HasUnitAttribute(t, p)
                               : model.HasUnitProp(t, p) != kept.HasUnitProp(t, p)))
                    __builtin_trap();
        }
        for (int t = 0; t < model.GetUnitCount(); ++t)
            if (memcmp(model.UnitAt(t), kept.UnitAt(t), sizeof(TmxTuRecord)) != 0)
                __builtin_trap();
        for (int i = 0; i < model.File.GetLineCount(); ++i) {
            const LineSpan x = model.File.GetLines().ElementAt(i), y = kept.File.GetLines().ElementAt(i);
            if (x.start != y.start || x.length != y.length)
                __builtin_trap();
        }
    }
    unlink(once.c_str());
    CStrW cell;
    for (int r = 0; r < model.GetRowCount() && r < 8; ++r)
        for (int c = 0; c <= model.ColumnCount; ++c)
            model.GetRowCellText(c, cell, r);
    model.Close();
    unlink(path.c_str());
    return 0;
}
