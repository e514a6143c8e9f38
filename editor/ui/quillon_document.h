// The document behind the main frame: CQuillonDoc with the frame's prompts, file dialogs, command states and
// gauge, the modal dialogs and the grid view as its ports; it also routes the File and Edit commands that belong
// to the document.
#pragma once

#include <memory>

#include "editor/core/document.h"
#include "editor/ui/document_host.h"

class CMainFrame;
class CQuillonView;

class QuillonDocument : public DocumentHost, private DocumentDialogs, private DocumentFrame {
  public:
    QuillonDocument(CMainFrame* frame, CQuillonView* view);
    ~QuillonDocument() override;

    CQuillonDoc& Document() { return *doc_; }

    bool OpenDocument(const CStrW& path) override;
    bool CloseDocument() override;
    bool IsLoaded() const override { return doc_->IsLoaded(); }

  private:
    bool SelectLangPair(AppState& state) override;
    bool SelectLangPairSimple(AppState& state) override;
    bool AskSplitCount(AppState& state) override;
    void SetTitle(const CStrW& title) override;
    void AddRecentFile(const CStrW& path) override;

    CMainFrame* frame_;
    std::unique_ptr<CQuillonDoc> doc_;
};
