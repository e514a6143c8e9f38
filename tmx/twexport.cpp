// The translation-workbench text export: the language pair of the view rows in the format that the workbench
// program reads. Its literals (header, preamble, default font table and style sheet, record lines) are that
// program's and must stay as they are.
#include "tmx/linematch.h"
#include "tmx/writers.h"
#include "tmx/writerutil.h"

using namespace tmxwrite;

namespace {

constexpr char16_t kHeader[] =
    u"<TWBExportFile version=\"7.0\" generator=\"TW4Win\" build=\"8.3.0.863\">\r\n<RTF Preamble>\r\n";

constexpr char16_t kDefaultFontTable[] =
    u"<FontTable>\r\n{\\fonttbl\r\n{\\f1 \\fmodern\\fprq1 \\fcharset0 Courier New;}\r\n"
    u"{\\f2 \\fswiss\\fprq2 \\fcharset0 Arial;}\r\n{\\f3 \\fcharset204 Arial Cyr;}}\r\n";

constexpr char16_t kDefaultStyleSheet[] =
    u"<StyleSheet>\r\n{\\stylesheet\r\n{\\St \\s0 {\\StN Normal}}\r\n"
    u"{\\St \\cs1 {\\StB \\v\\f1\\fs24\\sub\\cf12 }{\\StN tw4winMark}}\r\n"
    u"{\\St \\cs2 {\\StB \\cf4\\fs40\\f1 }{\\StN tw4winError}}\r\n"
    u"{\\St \\cs3 {\\StB \\f1\\cf11\\lang1024 }{\\StN tw4winPopup}}\r\n"
    u"{\\St \\cs4 {\\StB \\f1\\cf10\\lang1024 }{\\StN tw4winJump}}\r\n"
    u"{\\St \\cs5 {\\StB \\f1\\cf15\\lang1024 }{\\StN tw4winExternal}}\r\n"
    u"{\\St \\cs6 {\\StB \\f1\\cf6\\lang1024 }{\\StN tw4winInternal}}\r\n"
    u"{\\St \\cs7 {\\StB \\cf2 }{\\StN tw4winTerm}}\r\n"
    u"{\\St \\cs8 {\\StB \\f1\\cf13\\lang1024 }{\\StN DO_NOT_TRANSLATE}}}\r\n";

// The first position at or after from where lit (lower case) occurs ignoring case, or -1.
int FindNoCase(const char16_t* p, int n, const char16_t* lit, int from) {
    for (int i = from; i < n; ++i)
        if (tmx_lines::LowerAt(tmx_lines::Span{p, n}, i, lit))
            return i;
    return -1;
}

// Writes the lines of a property's text: the pieces between its line breaks (the ends of the file lines it spans,
// and every "&#10;", the reference the open-time rewrite writes for a line break), each trimmed and followed by
// CR LF; the first and the last piece only when not empty, the pieces between also when empty.
class PropertyLines {
  public:
    explicit PropertyLines(CUtf16OutFile& out) : out_(out) {}
    // The text of one file line of the property.
    void Line(const char16_t* p, int n) {
        for (int from = 0;;) {
            const int at = FindNoCase(p, n, u"&#10;", from);
            Add(tmx_lines::Span{p + from, (at < 0 ? n : at) - from});
            if (at < 0)
                return;
            from = at + 5;
        }
    }
    void Finish() {
        if (held_)
            out_.PutTrimmedLine(last_.p, last_.n, true);
    }

  private:
    void Add(tmx_lines::Span piece) {
        if (held_)
            out_.PutTrimmedLine(last_.p, last_.n, first_);
        first_ = !held_;
        held_ = true;
        last_ = piece;
    }

    CUtf16OutFile& out_;
    tmx_lines::Span last_;
    bool held_ = false;
    bool first_ = true;
};

// The RTF text of a header property: what stands between the '>' of its start tag on line first and its
// "</prop>", on that line or on the lines up to last (the property's closing line as the loader recorded it),
// written line by line (PropertyLines). false (nothing written) when the property is not closed there.
bool WriteHeaderProperty(CUtf16OutFile& out, const FileLines& lines, int first, int last, const char16_t* name) {
    if (first < 0 || first >= lines.count)
        return false;
    const char16_t* p = lines.Text(first);
    const int n = lines.Length(first);
    const int tag = FindNoCase(p, n, u"<prop", 0);
    const int open = tag < 0 ? -1 : FindNoCase(p, n, u">", tag);
    if (open < 0)
        return false;
    const int close = FindNoCase(p, n, u"</prop>", open + 1);
    if (close < 0 && (last <= first || last >= lines.count))
        return false;
    if (close < 0 && FindNoCase(lines.Text(last), lines.Length(last), u"</prop>", 0) < 0)
        return false;
    out.Put(name, size_t(StrLenW(name)));
    PropertyLines text(out);
    text.Line(p + open + 1, (close < 0 ? n : close) - open - 1);
    if (close < 0) {
        for (int k = first + 1; k < last; ++k)
            text.Line(lines.Text(k), lines.Length(k));
        const char16_t* q = lines.Text(last);
        text.Line(q, FindNoCase(q, lines.Length(last), u"</prop>", 0));
    }
    text.Finish();
    return true;
}

// RTF escaping of a plain text: backslashes doubled, braces escaped.
void PutRtfEscaped(CUtf16OutFile& out, tmx_lines::Span text) {
    const char16_t* p = text.p;
    const int n = text.n;
    int run = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] != u'\\' && p[i] != u'{' && p[i] != u'}')
            continue;
        out.Put(p + run, size_t(i - run));
        out.Put(u'\\');
        run = i;
    }
    out.Put(p + run, size_t(n - run));
}

void PutSegment(CUtf16OutFile& out, const CStrW& language, tmx_lines::Span text, int flags) {
    out.PutLiteral(u"<Seg L=");
    out.Put(language);
    out.Put(u'>');
    if (flags & SegRtfRemoved)
        PutRtfEscaped(out, text);
    else
        out.Put(text.p, size_t(text.n));
    out.NewLine();
}

} // namespace

int ExportTw4WinTxt(const CTmxModel& model, const CStrW& path, const TmxProgress& progress) {
    const int n = model.GetViewRowCount();
    if (n == 0 || !model.IsLoaded() || IsLoadedFile(model, path))
        return 0;
    CUtf16OutFile out;
    if (!out.Open(path))
        return 0;
    const FileLines lines(model);
    out.PutLiteral(kHeader);
    if (!WriteHeaderProperty(out, lines, model.FontTableFirstLine, model.FontTableLastLine, u"<FontTable>\r\n"))
        out.PutLiteral(kDefaultFontTable);
    if (!WriteHeaderProperty(out, lines, model.StyleSheetFirstLine, model.StyleSheetLastLine, u"<StyleSheet>\r\n"))
        out.PutLiteral(kDefaultStyleSheet);
    out.PutLiteral(u"</RTF Preamble>\r\n");

    const ProgressTicker ticker(progress, n);
    UserName user;
    const CStrW creationDate(u"creationdate"), creationId(u"creationid");
    CStrW stamp, scratch;
    for (int v = 0; v < n; ++v) {
        ticker.Before(v);
        const int r = WrittenRow(model, v, false);
        if (r < 0)
            continue;
        const TmxRowItem* row = model.RowAt(r);
        const bool inserted = row->Kind == RowKindInserted;
        // The first value of each of the two attributes, names compared ignoring case.
        tmx_lines::Span date, id;
        if (inserted) {
            const CStrW* fixedDate = model.InsertedCreation(*row, false);
            const CStrW* fixedUser = model.InsertedCreation(*row, true);
            const CStrW& d = fixedDate ? *fixedDate : FormatTmxTimeStamp(stamp);
            const CStrW& u = fixedUser ? *fixedUser : user.Get();
            date = {d.GetBuffer(), d.GetLength()};
            id = {u.GetBuffer(), u.GetLength()};
        } else if (row->Kind == RowKindUnit && row->Ref != -1) {
            bool haveDate = false, haveId = false;
            ScanUnitAttributes(model, lines, row->Ref, [&](tmx_lines::Span name, tmx_lines::Span value) {
                if (!haveDate && EqualsNoCase(name, creationDate)) {
                    date = value;
                    haveDate = true;
                } else if (!haveId && EqualsNoCase(name, creationId)) {
                    id = value;
                    haveId = true;
                }
            });
        }
        out.PutLiteral(u"<TrU>\r\n");
        if (date.n > 0) {
            out.PutLiteral(u"<CrD>");
            PutDisplayDate(out, date);
            out.NewLine();
        }
        if (id.n > 0) {
            out.PutLiteral(u"<CrU>");
            out.Put(id.p, size_t(id.n));
            out.NewLine();
        }
        PutSegment(out, model.SourceLanguage, RowText(model, lines, r, false, scratch), model.GetRowSourceFlags(r));
        PutSegment(out, model.TargetLanguage, RowText(model, lines, r, true, scratch), model.GetRowTargetFlags(r));
        out.PutLiteral(u"</TrU>\r\n");
    }
    return out.Close();
}
