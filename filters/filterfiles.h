// Custom-filter files: where they live, how they are listed and named, and how they are read and written.
//
// A filter file is "<name>.pat" in the filter folder: UTF-16 little-endian text after the mark FF FE, lines
// ending in CR LF, no line end after the last line. Its name is the file name without its folder and without a
// final ".pat" (any case).
#pragma once

#include "text/matchresult.h"
#include "text/str.h"

// The name and file of a filter created by New.
inline constexpr const char16_t* NewFilterName = u"Newfilter";

// The filter folder, with a trailing "/": "Filters" beside the program when that folder can be written there,
// else ${XDG_DATA_HOME:-$HOME/.local/share}/Quillon/Filters. The folder need not exist yet.
CStrW GetFilterFolder();
// The same choice for a given program folder (with its trailing "/"; empty when unknown).
CStrW ChooseFilterFolder(const CStrW& programFolder);

// The filter name of a file path: the file name with one final ".pat" removed, ignoring case.
CStrW FilterNameFromPath(const CStrW& path);
// The file of filter name in folder (with its trailing "/").
CStrW FilterPathForName(const CStrW& folder, const CStrW& name);

// Why a name typed for a new filter cannot be used; FilterNameOk when it can.
enum FilterNameProblem {
    FilterNameOk,
    FilterNameEmpty,
    FilterNameSeparator, // holds "/" or "\"
    FilterNameDots,      // holds ".."
    FilterNameControl,   // holds a control character
};
FilterNameProblem CheckFilterName(const CStrW& name);
// The message that tells the user why the name was refused (empty for FilterNameOk).
CStrW FilterNameProblemText(FilterNameProblem problem);

// The filter files of a folder, as the filter list shows them: full paths sorted ascending unit by unit after
// case folding (a path that is a prefix of another first), and the filter name of each. Paths and names are the
// files' own (PathFromNameBytes in text/files.h): a name that is not UTF-8 keeps its bytes, so "caf" E9 is neither
// the file literally named "caf\xE9" nor "caf" U+FFFD, though ShownName shows it as the former.
struct FilterList {
    CStrArrayW paths;
    CStrArrayW names;

    // Fills the list from the "*.pat" files of folder (not its subfolders); a missing folder gives no entry.
    void Fill(const CStrW& folder);
    int GetCount() const { return paths.GetCount(); }
    // The name of entry k as the list shows it: each byte that is not UTF-8 as "\xE9".
    CStrW ShownName(int k) const;
    // The entry to select for the filter last chosen (its file and its name): the entry of that file, else the
    // last entry of that name, else the last one of that name ignoring case, else 0 (-1 for an empty list).
    int FindSelection(const CStrW& currentPath, const CStrW& currentName) const;
};

// The text of a filter file for the editor: 1 with its text, or 0 with an empty text when the file is missing,
// a folder or unreadable (errno ENOMEM when no memory could be had for its text). The file's encoding is detected:
// UTF-16 after its mark (either byte order) or as 16-bit text without one; UTF-8 after its mark, or without one
// when the bytes are valid UTF-8; other 8-bit text in the ANSI code page (1252).
// *error (when given) tells why a file was not read: the system's error (ENOENT for a missing file, EISDIR for a
// folder), CMappedFile::kChanged for a file that another program changed while it was read; 0 when the file was
// read, an empty file too. A path names its file by its bytes (NameBytesFromPath), also a name that is not UTF-8.
int LoadFilterText(const CStrW& path, CStrW& text, int* error = nullptr);
// The lines of a filter file (read as LoadFilterText reads it), one item per line, for a filter run; the line
// count (0 for a missing file, and for an empty one, which *error tells apart as LoadFilterText does).
int ReadFilterLines(const CStrW& path, CItemList& lines, int* error = nullptr);
// The message for a filter file that could not be read (error as LoadFilterText gives it): a headline naming the
// filter, the reason, and the file under them.
CStrW FilterReadFailureText(const CStrW& path, int error);
// Writes the editor's text as a filter file: every line break (CR, LF or CR LF) becomes CR LF, missing folders
// are created and the file is replaced atomically. 1 on success; 0 leaves any earlier file as it was, and *error
// (when given) tells why: the system's error (EACCES for a file or folder that may not be written, EISDIR for a
// folder in the file's place, ENOTDIR for a file in the folder's place, ...).
int SaveFilterText(const CStrW& path, const CStrW& text, int* error = nullptr);
// The message for a save that failed (error as SaveFilterText gives it): a headline naming the filter, the
// reason, and the file under them.
CStrW FilterSaveFailureText(const CStrW& path, int error);
