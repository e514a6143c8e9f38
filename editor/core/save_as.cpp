/*
 * Holds the Save As type table and derives from it the dialog's filter text, the file dialog's
 * filter list and each type's writer functions. It also builds output paths: a split part gets a
 * zero-padded number before the file name's last dot, and a monolingual file gets a language code
 * before the file name's first dot. Both path builders look for the dot only within the file name
 * after the last '/', so a dot in a folder name never counts as the extension's dot.
 */
#include "editor/core/save_as.h"

const SaveAsType SaveAsTypes[kSaveAsTypeCount] = {
    {u"Full TMX File (*.tmx)", u"*.tmx"},
    {u"Lang Pair TMX File (*.tmx)", u"*.tmx"},
    {u"Split Lang Pair TMX Files (*.tmx)", u"*.tmx"},
    {u"Source Lang TMX File (*.tmx)", u"*.tmx"},
    {u"Split Source Lang TMX File (*.tmx)", u"*.tmx"},
    {u"Target Lang TMX File (*.tmx)", u"*.tmx"},
    {u"Split Target Lang TMX File (*.tmx)", u"*.tmx"},
    {u"Lang Pair Translator's Workbench 7.x/8.x (*.txt)", u"*.txt"},
    {u"Lang Pair Tab Delimited Unicode TXT File (*.txt)", u"*.txt"},
    {u"Split Lang Pair Tab Delimited Unicode TXT Files (*.txt)", u"*.txt"},
    {u"Two Monolingual Unicode TXT Files (*.txt)", u"*.txt"},
    {u"Split Monolingual Unicode TXT Files (*.txt)", u"*.txt"},
};

// Two entries would give "A|*.a|B|*.b||": each entry ends with '|', and the extra '|' after the
// loop leaves the text ending in "||".
void BuildSaveAsFilter(CStrW& filter) {
    filter.Empty();
    for (const SaveAsType& t : SaveAsTypes) {
        filter.Append(t.description);
        filter.Append(u'|');
        filter.Append(t.pattern);
        filter.Append(u'|');
    }
    filter.Append(u'|');
}

std::vector<FileDialogFilter> SaveAsFilters() {
    std::vector<FileDialogFilter> filters;
    for (const SaveAsType& t : SaveAsTypes)
        filters.push_back({CStrW(t.description), CStrW(t.pattern)});
    return filters;
}

namespace {

// Index of the first unit of the file name in path.
int FileNameStart(const CStrW& path) { return path.FindChar(u'/', S_DEFAULT_OFFSET, true) + 1; }

} // namespace

CStrW FileNameOf(const CStrW& path) {
    const int start = FileNameStart(path);
    // With no '/', start is 0 and the whole path is the file name.
    return path.Mid(start, path.GetLength() - start);
}

// Example: "out/tm.tmx" with part 3 becomes "out/tm_0003.tmx"; "out.d/tm" has its last dot in the
// folder, before start, so it becomes "out.d/tm_0003". A part above 9999 gets more digits, since
// %04d only sets a minimum width.
void MakeSplitPartName(CStrW& path, int part) {
    const int start = FileNameStart(path);
    const int dot = path.FindChar(u'.', S_DEFAULT_OFFSET, true);
    CStrW number;
    number.Format(u"_%04d", part);
    // A dot before start lies in the folder, and -1 means there is no dot; in both cases the
    // number goes at the end.
    const int at = dot >= start ? dot : path.GetLength();
    path.Insert(number, at);
}

// Example: "en/US" becomes "en_US". Only exactly "." or ".." is replaced, so "..." stays as it is,
// and an empty code stays empty.
CStrW SafeFileNameLanguage(const CStrW& language) {
    CStrW safe = language;
    for (int i = 0; i < safe.GetLength(); ++i) {
        const char16_t c = safe.GetBuffer()[i];
        if (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F)
            safe.SetAt(i, u'_');
    }
    if (safe == u"." || safe == u"..")
        safe = u"_";
    return safe;
}

CStrW MonolingualPath(const CStrW& path, const CStrW& language) {
    const int start = FileNameStart(path);
    // Unlike MakeSplitPartName, this searches forward from the file name's start, so
    // "dir/tm.v2.tmx" with "de" gives "dir/tm_de.v2.tmx".
    int dot = path.FindChar(u'.', start);
    const int at = dot >= start ? dot : path.GetLength();
    CStrW insert(u"_");
    insert.Append(SafeFileNameLanguage(language));
    CStrW result = path;
    result.Insert(insert, at);
    // A "_" at the very start or end of the path goes; the folder part of the path never changes.
    const int nameStart = FileNameStart(result);
    // An empty code on "dir/tm" first gives "dir/tm_"; the trailing '_' is then removed, giving
    // "dir/tm". Only one '_' is removed.
    if (result.GetLength() > 0 && result.GetBuffer()[result.GetLength() - 1] == u'_')
        result = result.Mid(0, result.GetLength() - 1);
    // The leading '_' is removed only when the result has no folder part. For example, ".tmx" with
    // "en" gives "_en.tmx", which becomes "en.tmx".
    if (nameStart == 0 && result.GetLength() > 0 && result.GetBuffer()[0] == u'_')
        result = result.Mid(1, result.GetLength() - 1);
    return result;
}

// Type k matches table entry k - 1. Each type sets exactly one of single or split, and monolingual
// is true only for 11 and 12. Any other number gets the default members, all null.
SaveAsWriters WritersOfSaveAsType(int type) {
    switch (type) {
    case 1: return {SaveFullTmx, nullptr, false};
    case 2: return {SaveLangPairTmx, nullptr, false};
    case 3: return {nullptr, SaveSplitLangPairTmx, false};
    case 4: return {SaveSourceLangTmx, nullptr, false};
    case 5: return {nullptr, SaveSplitSourceLangTmx, false};
    case 6: return {SaveTargetLangTmx, nullptr, false};
    case 7: return {nullptr, SaveSplitTargetLangTmx, false};
    case 8: return {ExportTw4WinTxt, nullptr, false};
    case 9: return {ExportTabTxt, nullptr, false};
    case 10: return {nullptr, ExportSplitTabTxt, false};
    case 11: return {ExportSourceTxt, nullptr, true};
    case 12: return {nullptr, ExportSplitSourceTxt, true};
    default: return {};
    }
}
