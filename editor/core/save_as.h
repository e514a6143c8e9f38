// The output forms of Save As: the type table of the save dialog, and the names of split parts and
// monolingual files.
#pragma once

#include "editor/core/file_dialogs.h"
#include "text/str.h"
#include "tmx/model.h"
#include "tmx/writers.h"

struct SaveAsType {
    const char16_t* description;
    const char16_t* pattern;
};

inline constexpr int kSaveAsTypeCount = 12;
// In the order of the dialog's type list; type k (from 1) is entry k - 1.
extern const SaveAsType SaveAsTypes[kSaveAsTypeCount];

// The dialog's filter text: each type as description "|" pattern, joined by "|", ended by one more "|".
void BuildSaveAsFilter(CStrW& filter);
// The same types as the file dialog port takes them.
std::vector<FileDialogFilter> SaveAsFilters();

// Inserts "_%04d" with part into the file name of path (before its last '.', or at its end without a '.').
void MakeSplitPartName(CStrW& path, int part);

// A language code made fit for a file name: "/", "\" and control characters become "_", and a code that would
// name "." or ".." becomes "_".
CStrW SafeFileNameLanguage(const CStrW& language);
// The monolingual file name for a language: "_" and the (safe) code inserted into the file name of path before its
// first '.', or at its end without a '.'; then any "_" at the very start or end of the result removed. The folder
// stays as it is.
CStrW MonolingualPath(const CStrW& path, const CStrW& language);

// The file name of path: the part after its last "/".
CStrW FileNameOf(const CStrW& path);

// What a type writes.
struct SaveAsWriters {
    int (*single)(const CTmxModel&, const CStrW&, const TmxProgress&) = nullptr;
    int (*split)(const CTmxModel&, const CStrW&, TmxRowRange, const TmxProgress&) = nullptr;
    bool monolingual = false; // types 11 and 12: a source file and a target file
};
// The writers of type (1 to 12); all null outside the table.
SaveAsWriters WritersOfSaveAsType(int type);
