// The file collector: lists the files that a path specification with wildcards (or a regular expression
// for the file names) names, as items of an item list.
//
// A specification is one or more parts separated by ';'. A part is a path whose last component is a file
// mask with '*' and '?' (or the name of an existing file), or the regular-expression form
// folder/pattern/flags. Masks match whole names ignoring case; "*.*" matches every name, dotted or not.
// Folders (and links to folders) are never listed. The walk uses absolute paths and never changes the
// current folder; below the starting folder it enters no folder whose name begins with '.' and no symbolic
// link to a folder (so links can lead it neither round in a loop nor out of the tree), enters every folder
// at most once and skips folders it cannot read. A name that is not UTF-8 is listed with each byte that is not
// UTF-8 as a lone surrogate (PathFromNameBytes in text/files.h), never left out or changed into another name.
//
// The regular-expression form: a part of more than two characters with exactly two '/', ending in option
// letters only (any of "ixs", or none), that names no existing file or folder. (Read as a path, such a
// part could list nothing, so no path is ever taken for a pattern.) The text before the first '/' is a
// folder below the current one (none: the current folder); every file of it (with recurse, of its tree)
// whose name the pattern "/pattern/flags" matches in full is listed.
#pragma once

#include "text/matchresult.h"
#include "text/str.h"

// 1 when pattern (the regular-expression form "/pattern/flags") matches text from position to its end;
// the shape of RegexMatchesRestW, which callers pass. Without one the regular-expression form lists
// nothing.
using CollectorNameMatcher = int (*)(const CStrW& text, int position, const char16_t* pattern);

// Resets list and fills it with the files the specification names; the number of items, 0 when the
// specification is empty, names a folder, names a missing file without wildcards, matches nothing, or one
// of its parts gives 0 (the items of the parts before it stay). recurse also searches every subfolder (a
// folder's files after those of its subfolders); fullPaths gives absolute paths, otherwise each path keeps
// the form of the specification; exclude lists the files that do not match instead.
int CollectFiles(CItemList& list, const char16_t* spec, int recurse, int fullPaths, int exclude,
                 CollectorNameMatcher matcher = nullptr);

// The workers on one folder (an absolute path): every file of the folder that matches mask (with exclude,
// that does not match) is appended as folder + "/" + name, in name order. CollectFilesInTree first does
// the same in every subfolder, depth first.
void CollectFilesInTree(const CStrW& folder, const char16_t* mask, CItemList& list, int exclude);
void CollectFilesInFolder(const CStrW& folder, const char16_t* mask, CItemList& list, int exclude);

// 1 when the file-name mask ('*' any run, '?' one unit) matches the whole name, ignoring case.
int MatchesFileMask(const char16_t* mask, const char16_t* name);
