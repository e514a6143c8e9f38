// The document until the loader is wired into the editor: opening checks the file, lists its languages and
// lets the user choose the language pair, and loads nothing. The file is not changed.
#pragma once

#include "editor/core/app_state.h"
#include "editor/ui/document_host.h"

class CMainFrame;

class PairOnlyDocument : public DocumentHost {
  public:
    explicit PairOnlyDocument(CMainFrame* frame) : frame_(frame) {}
    // True when the user chose a pair.
    bool OpenDocument(const CStrW& path) override;
    bool CloseDocument() override { return true; }
    bool IsLoaded() const override { return false; }

  private:
    CMainFrame* frame_;
};
