// The writers of a loaded TMX model: the TMX writers (the full file, the language pair, the source or the target
// language alone, and the split twins of the last three), the translation-workbench text export, and the
// tab-delimited and monolingual text exports with their split twins.
//
// Every writer produces UTF-16 little-endian text with the mark FF FE and CR LF line ends. The output goes to a new
// file beside the target and replaces the target only when it is complete: a writer returns 1 when the file is in
// place, and 0 when nothing was written (the target is the loaded file itself, or a writer other than the full TMX
// writer finds no view rows) or when any step of writing failed (the target then stays as it was).
//
// The full TMX writer walks every row of the model, whatever filter is on. All others walk the view rows (the rows
// a filter leaves visible) through CTmxModel::ViewRowToRow. Progress is reported as (step, total, 2) at the
// interval of GetProgressStep; the caller makes the final call with step -1.
#pragma once

#include "text/str.h"
#include "tmx/model.h"

// The view rows a split writer looks at: count rows from first (count -1: up to the last view row). Within them
// a split writer writes only the rows whose mark word has MarkBit set, so the caller marks the rows of one part
// and hands over the part's range instead of having every part walk all rows.
struct TmxRowRange {
    int first = 0;
    int count = -1;
};

// ---- TMX writers (writers.cpp) ----

// The whole loaded file with the rows' changes: every language variant, the lines between units and the units
// the loader skipped are kept; deleted units are left out (a deleted unit with a variant of a third language keeps
// its other variants without the target language's). With no rows at all, the whole file is copied.
int SaveFullTmx(const CTmxModel& model, const CStrW& path, const TmxProgress& progress = {});
// Header, the units of the view rows with only the variants of the selected languages, trailer.
int SaveLangPairTmx(const CTmxModel& model, const CStrW& path, const TmxProgress& progress = {});
int SaveSourceLangTmx(const CTmxModel& model, const CStrW& path, const TmxProgress& progress = {});
int SaveTargetLangTmx(const CTmxModel& model, const CStrW& path, const TmxProgress& progress = {});
// The same for the marked rows of range; every part is a complete TMX file.
int SaveSplitLangPairTmx(const CTmxModel& model, const CStrW& path, TmxRowRange range = {},
                         const TmxProgress& progress = {});
int SaveSplitSourceLangTmx(const CTmxModel& model, const CStrW& path, TmxRowRange range = {},
                           const TmxProgress& progress = {});
int SaveSplitTargetLangTmx(const CTmxModel& model, const CStrW& path, TmxRowRange range = {},
                           const TmxProgress& progress = {});

// ---- Translation-workbench export (twexport.cpp) ----

// The language pair of the view rows in the workbench's text export format: header, RTF preamble with the
// file's font table and style sheet (or the built-in ones), one record per row that is not deleted.
int ExportTw4WinTxt(const CTmxModel& model, const CStrW& path, const TmxProgress& progress = {});

// ---- Text exports (textexports.cpp) ----

// One line per view row that is not deleted and holds a letter in its texts: source, target, then the row's
// attribute and property values in the model's column order, under a header line; duplicate lines written once.
int ExportTabTxt(const CTmxModel& model, const CStrW& path, const TmxProgress& progress = {});
int ExportSplitTabTxt(const CTmxModel& model, const CStrW& path, TmxRowRange range = {},
                      const TmxProgress& progress = {});
// The source (target) text of every view row that is not deleted, one line each, empty texts included, so line k
// of the source file and of the target file belong to the same row.
int ExportSourceTxt(const CTmxModel& model, const CStrW& path, const TmxProgress& progress = {});
int ExportTargetTxt(const CTmxModel& model, const CStrW& path, const TmxProgress& progress = {});
int ExportSplitSourceTxt(const CTmxModel& model, const CStrW& path, TmxRowRange range = {},
                         const TmxProgress& progress = {});
int ExportSplitTargetTxt(const CTmxModel& model, const CStrW& path, TmxRowRange range = {},
                         const TmxProgress& progress = {});
