// Arbitrary bytes loaded as a TMX file, changed by a few row operations and written by the full TMX writer and one
// family of the other writers and exports: no crash, no hang, and the full TMX writer always produces a file that
// starts with the byte-order mark. When the changes keep every text as the file stores it (no tag removal, no line
// break in a text) and delete nothing, no line of the file has a CR or LF at its edge, and the model's pair is two
// languages, the full file loads again with the model's rows and texts; written over the loaded file itself it is the
// same file (the model reads its own copy). The first byte picks the changes; the rest is the file. Files live in a
// temporary folder of the process and are not synced to the disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/tmxfolder.h"
#include "platform/replacefile.h"
#include "text/globals.h"
#include "tmx/linematch.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"
#include "tmx/writers.h"

namespace {

void Change(CTmxModel& model, uint8_t changes) {
    if (changes & 1)
        model.DeleteRow(0);
    if (changes & 2)
        model.InsertRow(1, CStrW(u"<a & b>"), CStrW(u"{\\b c} &amp;"));
    if (changes & 4)
        model.RemoveXmlAllRows(2);
    if (changes & 8)
        model.RemoveRtfAllRows();
    if (changes & 16)
        model.SetRowTargetText(-1, CStrW(u"x\r\ny\tz"));
    if (changes & 32) {
        // A filter that shows every other row, backwards.
        for (int r = model.GetRowCount() - 1; r >= 0; r -= 2) {
            TmxRowItem entry;
            entry.Ref = r;
            model.FilteredRows.Add(&entry);
        }
        model.FilterActive = 1;
    }
    if (changes & 64)
        for (int v = 0; v < model.GetViewRowCount(); v += 3)
            model.MarkRowForSplit(v);
    if (changes & 128) {
        CStrW text;
        for (int r = 0; r < model.GetRowCount(); ++r) {
            model.GetRowSourceText(r, text);
            text.Append(u" +");
            model.SetRowSourceText(r, text);
            model.GetRowTargetText(r, text);
            text.Append(u" *");
            model.SetRowTargetText(r, text);
        }
    }
}

// Changes after which the saved file may load with other rows: a deletion (a unit left out of the file can let an
// earlier unit without its end reach a later "</tu>"), tag removal and a text with CR and LF (texts stored in
// another form than they read).
constexpr uint8_t kChangesLoadDifferently = 1 | 4 | 8 | 16;

// Whether a line of the loaded file, trimmed of spaces and tabs as the writers copy lines, begins or ends with a CR
// or LF that was no line break: next to the writers' own CR LF it makes another break (" \r</tu>" copied as
// "\r</tu>" after a CR LF reads as "</tu>"), and the saved file has other lines. The open's rewrite leaves no such
// unit in a file that it opens.
bool HasBreakUnitAtALineEdge(const CTmxModel& model) {
    const char16_t* const units = model.File.GetUnits();
    for (int i = 0; i < model.File.GetLineCount(); ++i) {
        const LineSpan line = model.File.GetLines().ElementAt(i);
        const char16_t* p = units + line.start;
        const char16_t* q = p + line.length;
        while (p < q && (*p == u' ' || *p == u'\t'))
            ++p;
        while (q > p && (q[-1] == u' ' || q[-1] == u'\t'))
            --q;
        if (p < q && (*p == u'\r' || *p == u'\n' || q[-1] == u'\r' || q[-1] == u'\n'))
            return true;
    }
    return false;
}

// A language code that the scan read across lines (one holding a line break) belongs to no variant line the loader
// reads. Every other code is written into inserted units so that it reads back as itself: escaped where it holds a
// quote, '&', '<', '>' or a TAB.
bool IsPlainCode(const CStrW& code) {
    for (const char16_t c : {u'\r', u'\n'})
        if (code.FindChar(c) >= 0)
            return false;
    return true;
}

// Whether the model's two codes make a pair that the program opens, whose units the saved file gives back: each a
// plain code, and two languages, not one code twice (the loader reads no row from a unit whose two variants have
// one code, ignoring case, and such a pair is refused at the open; a file the scan finds one code in gives it twice).
bool IsAPair(const CStrW& source, const CStrW& target) {
    return IsPlainCode(source) && IsPlainCode(target) &&
           !tmx_lines::SameCode(source.GetBuffer(), source.GetLength(), target.GetBuffer(), target.GetLength());
}

// text as the writers store it: each line break (CR LF, CR or LF) as "&#10;".
CStrW AsWritten(const CStrW& text) {
    std::u16string out; // the text may hold U+0000
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text.GetAt(i);
        if (c != u'\r' && c != u'\n') {
            out += c;
            continue;
        }
        out += u"&#10;";
        if (c == u'\r' && i + 1 < text.GetLength() && text.GetAt(i + 1) == u'\n')
            ++i;
    }
    return CStrW(out.data(), 0, int(out.size()));
}

// A text read back once more: the reading of a segment line that holds tags takes every "<seg>" and then every
// "</seg>" out of it once, so the pieces around one taken out may join into a new one ("a<seg<seg>>b" reads
// "a<seg>b"). Such a text is written anew, and its reading takes the joined tag out in turn ("ab").
CStrW ReadAgain(CStrW text) {
    text.ReplaceAll(u"<seg>", u"", true);
    text.ReplaceAll(u"</seg>", u"", true);
    return text;
}

// Whether b is the text a reads back as: itself, with its line breaks as the writers put them, or, when the reading
// joined a seg tag in a, read once more.
bool ReadsBackAs(const CStrW& a, const CStrW& b) {
    if (a == b || AsWritten(a) == b)
        return true;
    const CStrW again = ReadAgain(a);
    return !(again == a) && (again == b || AsWritten(again) == b);
}

// The saved full file, loaded for the model's pair, has the model's rows with the same texts: a segment line copied
// as it stands gives its text back as it was (a lone CR or LF inside the line included); a segment that spanned
// lines is written anew, and its line breaks come back as the reference the writers put for them.
void CheckReload(const CTmxModel& model, const CStrW& saved) {
    CTmxModel reloaded;
    if (!reloaded.LoadTmx(saved, model.SourceLanguage, model.TargetLanguage) ||
        reloaded.GetRowCount() != model.GetRowCount())
        std::abort();
    CStrW a, b;
    for (int r = 0; r < model.GetRowCount(); ++r) {
        model.GetRowSourceText(r, a);
        reloaded.GetRowSourceText(r, b);
        if (!ReadsBackAs(a, b))
            std::abort();
        model.GetRowTargetText(r, a);
        reloaded.GetRowTargetText(r, b);
        if (!ReadsBackAs(a, b))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibraryStartup();
    platform::SetDurableWrites(false); // throwaway files: thousands of syncs a second would be all the work
    tmx_fuzz::MakeFolder("tmxwrite");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string path = tmx_fuzz::WriteInput("input.tmx", data + 1, size - 1);
    const std::string out = tmx_fuzz::PathOf("out.txt");

    const CStrW wpath{CStrA(path.c_str())}, wout{CStrA(out.c_str())};
    CStrArrayW languages;
    const int count = CollectFileLanguages(wpath, languages, [](int, int, int) {});
    CTmxModel model;
    const CStrW source = count >= 1 ? *languages.ElementAt(0) : CStrW(u"en");
    const CStrW target = count >= 2 ? *languages.ElementAt(1) : CStrW(u"de");
    if (model.LoadTmx(wpath, source, target, [](int, int, int) {}) && model.IsLoaded()) {
        Change(model, data[0]);
        if (SaveFullTmx(model, wout) != 1)
            std::abort();
        const std::string full = tmx_fuzz::ReadBytes(out);
        if (full.size() < 2 || full[0] != '\xFF' || full[1] != '\xFE')
            std::abort();
        if ((data[0] & kChangesLoadDifferently) == 0 && model.BodyLine >= 0 && IsAPair(source, target) &&
            !HasBreakUnitAtALineEdge(model))
            CheckReload(model, wout);
        // One family of the other writers and exports a run, picked by the file's size: each replaces a file, so
        // all of them on every run would make a run cost several times more for the same reach.
        const TmxRowRange part{1, 5};
        switch (size % 4) {
        case 0:
            SaveLangPairTmx(model, wout);
            SaveSourceLangTmx(model, wout);
            SaveTargetLangTmx(model, wout);
            break;
        case 1:
            SaveSplitLangPairTmx(model, wout, part);
            SaveSplitSourceLangTmx(model, wout, part);
            SaveSplitTargetLangTmx(model, wout, part);
            break;
        case 2:
            ExportTw4WinTxt(model, wout);
            ExportTabTxt(model, wout);
            ExportSplitTabTxt(model, wout, part);
            break;
        default:
            ExportSourceTxt(model, wout);
            ExportTargetTxt(model, wout);
            ExportSplitSourceTxt(model, wout, part);
            ExportSplitTargetTxt(model, wout, part);
            break;
        }
        // The loaded file itself is replaced by the same full file (an inserted row's creation time may differ).
        if (SaveFullTmx(model, wpath) != 1 || ((data[0] & 2) == 0 && tmx_fuzz::ReadBytes(path) != full))
            std::abort();
    }
    model.Close();
    unlink(out.c_str());
    unlink(path.c_str());
    return 0;
}
