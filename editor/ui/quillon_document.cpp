/*
 * Wires CQuillonDoc to the main frame. Its ports are the frame's prompts, file dialogs, command
 * states and progress gauge, and this object itself answers the document's dialog and frame
 * callbacks. The constructor registers the frame's command handlers; each handler runs a document
 * command and then brings the status panes up to date. The constructor ends by starting an empty
 * document.
 */
#include "editor/ui/quillon_document.h"

#include "editor/core/command_ids.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/status_bar.h"
#include "editor/ui/wxstr.h"

namespace {

// The ports hold addresses of the frame's own objects, so they stay valid only while the frame
// lives.
DocumentPorts FramePorts(CMainFrame* frame) {
    DocumentPorts ports;
    ports.prompts = &frame->GetPrompts();
    ports.fileDialogs = &frame->GetFileDialogs();
    ports.commands = &frame->States();
    ports.progress = &frame->ProgressBar();
    return ports;
}

} // namespace

QuillonDocument::QuillonDocument(CMainFrame* frame) : frame_(frame), doc_(frame->State(), FramePorts(frame)) {
    // The dialog and frame ports point back at this object, whose private bases answer them. They
    // are filled in once doc_ has been constructed.
    doc_.Ports().dialogs = this;
    doc_.Ports().frame = this;
    frame_->SetCommandHandler(cmd::kFileNew, [this] {
        doc_.OnNewDocument();
        frame_->UpdateStatusPanes();
    });
    frame_->SetCommandHandler(cmd::kFileSave, [this] { doc_.OnFileSave(); });
    frame_->SetCommandHandler(cmd::kFileSaveAs, [this] { doc_.OnFileSaveAs(); });
    frame_->SetCommandHandler(cmd::kGlobalRemoveRtf, [this] { Run(&CQuillonDoc::OnGlobalRemoveRtf); });
    frame_->SetCommandHandler(cmd::kGlobalRemoveXml1, [this] { Run(&CQuillonDoc::OnGlobalRemoveXml1); });
    frame_->SetCommandHandler(cmd::kGlobalRemoveXml2, [this] { Run(&CQuillonDoc::OnGlobalRemoveXml2); });
    frame_->SetCommandHandler(cmd::kGlobalRestoreOriginals, [this] { Run(&CQuillonDoc::OnGlobalRestoreOriginals); });
    frame_->SetCommandHandler(cmd::kSelectLangPair, [this] { Run(&CQuillonDoc::OnSelectLangPair); });
    // The start-up's empty document.
    doc_.OnNewDocument();
}

QuillonDocument::~QuillonDocument() = default;

bool QuillonDocument::OpenDocument(const CStrW& path) {
    const bool opened = doc_.OnOpenDocument(path);
    frame_->UpdateStatusPanes();
    return opened;
}

bool QuillonDocument::CloseDocument() {
    doc_.OnFileClose();
    frame_->UpdateStatusPanes();
    // The status panes are updated whether or not the close went ahead; the caller learns from
    // CloseProceeded whether it did.
    return doc_.CloseProceeded();
}

void QuillonDocument::Run(void (CQuillonDoc::*command)()) {
    (doc_.*command)();
    frame_->UpdateStatusPanes();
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
    // An empty title shows just "Quillon"; otherwise the shown form of the path is followed by " -
    // Quillon".
    frame_->SetTitle(title.IsEmpty() ? wxString("Quillon") : ToWx(ShownPath(title)) + " - Quillon");
}

void QuillonDocument::AddRecentFile(const CStrW& path) { frame_->AddRecentFile(path); }

void QuillonDocument::RemoveRecentFile(const CStrW& path) { frame_->RemoveRecentFile(path); }
