#include "editor/core/document.h"

#include "editor/core/command_ids.h"

CQuillonDoc::CQuillonDoc(AppState& state, const DocumentPorts& ports) : state_(state), ports_(ports) {}

CQuillonDoc::~CQuillonDoc() = default;

CStrW CQuillonDoc::GetTitle() const {
    const CStrW& path = state_.DocPath;
    int slash = path.FindChar(u'/', S_DEFAULT_OFFSET, true);
    return slash < 0 ? path : path.Mid(slash + 1, path.GetLength() - slash - 1);
}

void CQuillonDoc::UpdateAllViews(ViewHint hint) {
    if (ports_.view)
        ports_.view->OnUpdate(hint);
}

void CQuillonDoc::DeleteContents() {
    model_.Close();
    state_.ResetAll();
}

bool CQuillonDoc::OnFileOpen() { return false; }
bool CQuillonDoc::OnOpenDocument(const CStrW& path) { return false; }
void CQuillonDoc::OnSelectLangPair() {}
bool CQuillonDoc::OnNewDocument() { return false; }
bool CQuillonDoc::OnFileSave() { return OnSaveDocument(state_.DocPath); }
bool CQuillonDoc::OnSaveDocument(const CStrW& path) { return true; }
void CQuillonDoc::OnFileClose() { Close(); }
bool CQuillonDoc::OnAppExit() {
    OnFileClose();
    return closeProceeded_;
}
bool CQuillonDoc::Close() {
    closeProceeded_ = true;
    DeleteContents();
    SetDocumentStates(false);
    UpdateAllViews(ViewHint::Refill);
    return true;
}
void CQuillonDoc::OnGlobalRemoveRtf() {}
void CQuillonDoc::OnGlobalRemoveXml1() {}
void CQuillonDoc::OnGlobalRemoveXml2() {}
void CQuillonDoc::OnGlobalRestoreOriginals() {}
void CQuillonDoc::OnFileSaveAs() {}

void CQuillonDoc::SetDocumentStates(bool loaded) {
    if (!ports_.commands)
        return;
    if (!loaded) {
        SetNoDocumentStates(*ports_.commands);
        return;
    }
}

void CQuillonDoc::FailOpen(const CStrW& message) {}
