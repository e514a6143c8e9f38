// The file dialogs port: the open and save dialogs of the document commands.
#pragma once

#include <vector>

#include "text/str.h"

struct FileDialogFilter {
    CStrW label;   // "TMX files (*.tmx)"
    CStrW pattern; // "*.tmx"
};

struct FileDialogRequest {
    bool save = false;          // a save dialog (it never asks about overwriting: the callers ask themselves)
    CStrW title;                // empty: the dialog's usual title
    CStrW initialPath;          // folder or file shown first; may be empty
    CStrW defaultExtension;     // ".tmx" is appended to a chosen name without an extension; may be empty
    std::vector<FileDialogFilter> filters;
    int filterIndex = 0;        // the filter selected first, from 0
};

struct FileDialogResult {
    bool accepted = false; // false when the user cancelled
    CStrW path;            // the chosen file, a full path
    int filterIndex = 0;   // the filter selected when the user accepted, from 0
};

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    virtual FileDialogResult Ask(const FileDialogRequest& request) = 0;
};
