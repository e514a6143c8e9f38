// The document behind the main frame: CQuillonDoc with its ports wired to the frame's message boxes, file
// dialogs, gauge, command states and modal dialogs, and the File and Edit commands that act on the document.
#pragma once

#include "editor/core/document.h"
#include "editor/ui/document_host.h"

class CMainFrame;

class QuillonDocument : public DocumentHost, private DocumentDialogs, private DocumentFrame {
  public:
    explicit QuillonDocument(CMainFrame* frame);
    ~QuillonDocument() override;

    CQuillonDoc& Doc() { return doc_; }

    // DocumentHost
    bool OpenDocument(const CStrW& path) override;
    bool CloseDocument() override;
    bool IsLoaded() const override { return doc_.IsLoaded(); }

  private:
    // DocumentDialogs
    bool SelectLangPair(AppState& state) override;
    bool SelectLangPairSimple(AppState& state) override;
    bool AskSplitCount(AppState& state) override;
    // DocumentFrame
    void SetTitle(const CStrW& title) override;
    void AddRecentFile(const CStrW& path) override;
    void RemoveRecentFile(const CStrW& path) override;

    // Runs a document command and brings the status panes up to date.
    void Run(void (CQuillonDoc::*command)());

    CMainFrame* frame_;
    CQuillonDoc doc_;
};
