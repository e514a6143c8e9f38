#include "editor/ui/quillon_document.h"

#include <wx/defs.h>

#include "editor/core/command_ids.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillon_view.h"
#include "editor/ui/status_bar.h"
#include "editor/ui/wxstr.h"

QuillonDocument::QuillonDocument(CMainFrame* frame, CQuillonView* view) : frame_(frame) {
    DocumentPorts ports;
    ports.prompts = &frame->GetPrompts();
    ports.fileDialogs = &frame->GetFileDialogs();
    ports.commands = &frame->States();
    ports.dialogs = this;
    ports.progress = &frame->ProgressBar();
    ports.view = view;
    ports.frame = this;
    doc_ = std::make_unique<CQuillonDoc>(frame->State(), ports);
    view->SetDocument(doc_.get());
    doc_->OnNewDocument(); // the first New only initialises

    CQuillonDoc& doc = *doc_;
    frame->SetCommandHandler(cmd::kFileNew, [this, &doc] {
        doc.OnNewDocument();
        frame_->UpdateStatusPanes();
    });
    frame->SetCommandHandler(cmd::kFileSave, [&doc] { doc.OnFileSave(); });
    frame->SetCommandHandler(cmd::kFileSaveAs, [&doc] { doc.OnFileSaveAs(); });
    frame->SetCommandHandler(cmd::kGlobalRemoveRtf, [&doc] { doc.OnGlobalRemoveRtf(); });
    frame->SetCommandHandler(cmd::kGlobalRemoveXml1, [&doc] { doc.OnGlobalRemoveXml1(); });
    frame->SetCommandHandler(cmd::kGlobalRemoveXml2, [&doc] { doc.OnGlobalRemoveXml2(); });
    frame->SetCommandHandler(cmd::kGlobalRestoreOriginals, [&doc] { doc.OnGlobalRestoreOriginals(); });
    frame->SetCommandHandler(cmd::kSelectLangPair, [this, &doc] {
        doc.OnSelectLangPair();
        frame_->UpdateStatusPanes();
    });
}

QuillonDocument::~QuillonDocument() = default;

bool QuillonDocument::OpenDocument(const CStrW& path) { return doc_->OnOpenDocument(path); }

bool QuillonDocument::CloseDocument() {
    if (!doc_->IsLoaded())
        return true;
    doc_->OnFileClose();
    return doc_->CloseProceeded();
}

bool QuillonDocument::SelectLangPair(AppState& state) {
    return SelectLangPairDlg(frame_, state).ShowModal() == wxID_OK;
}

bool QuillonDocument::SelectLangPairSimple(AppState& state) {
    return SelectLangPairSimpleDlg(frame_, state).ShowModal() == wxID_OK;
}

bool QuillonDocument::AskSplitCount(AppState& state) {
    return NumSplitItemsDlg(frame_, state, frame_->GetPrompts()).ShowModal() == wxID_OK;
}

void QuillonDocument::SetTitle(const CStrW& title) {
    frame_->SetTitle(title.IsEmpty() ? wxString("Quillon") : ToWx(title) + " - Quillon");
}

void QuillonDocument::AddRecentFile(const CStrW& path) { frame_->AddRecentFile(path); }
