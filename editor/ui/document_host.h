// What the main frame asks of the document. The frame routes File > Open, the recently-used files, the command
// line and dropped files to OpenDocument, and File > Close, File > Exit and the window's close box to
// CloseDocument.
#pragma once

#include "text/str.h"

class DocumentHost {
  public:
    virtual ~DocumentHost() = default;
    // Opens path (a full path); true when the document is loaded. Failures have told the user already.
    virtual bool OpenDocument(const CStrW& path) = 0;
    // Closes the loaded document, asking about unsaved changes; false when the user cancelled (the document and
    // the program stay as they are). True when nothing is loaded.
    virtual bool CloseDocument() = 0;
    virtual bool IsLoaded() const = 0;
};
