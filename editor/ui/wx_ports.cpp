#include "editor/ui/wx_ports.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "editor/core/document.h"
#include "editor/ui/no_memory.h"
#include "editor/ui/wxstr.h"

PromptAnswer WxPrompts::Show(PromptKind kind, const CStrW& text) {
    long style = wxOK | wxICON_EXCLAMATION;
    switch (kind) {
    case PromptKind::Failure:
        break;
    case PromptKind::Information:
        style = wxOK | wxICON_INFORMATION;
        break;
    case PromptKind::YesNo:
        style = wxYES_NO | wxICON_QUESTION;
        break;
    case PromptKind::YesNoCancel:
        style = wxYES_NO | wxCANCEL | wxICON_QUESTION;
        break;
    }
    const MessageRoom room;
    wxMessageDialog box(parent_, ToWx(text), "Quillon", style);
    switch (box.ShowModal()) {
    case wxID_YES:
        return PromptAnswer::Yes;
    case wxID_NO:
        return PromptAnswer::No;
    case wxID_OK:
        return PromptAnswer::Ok;
    default:
        return kind == PromptKind::YesNo ? PromptAnswer::No : kind == PromptKind::YesNoCancel ? PromptAnswer::Cancel
                                                                                             : PromptAnswer::Ok;
    }
}

FileDialogResult WxFileDialogs::Ask(const FileDialogRequest& request) {
    wxString wildcard;
    for (const FileDialogFilter& f : request.filters) {
        if (!wildcard.empty())
            wildcard += "|";
        wildcard += ToWx(f.label) + "|" + ToWx(f.pattern);
    }
    const wxString initial = ToWx(request.initialPath);
    wxString folder, name;
    if (wxFileName::DirExists(initial)) {
        folder = initial;
    } else if (!initial.empty()) {
        wxFileName fn(initial);
        folder = fn.GetPath();
        name = fn.GetFullName();
    }
    wxFileDialog dialog(parent_, request.title.IsEmpty() ? wxString(wxFileSelectorPromptStr) : ToWx(request.title),
                        folder, name, wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard,
                        request.save ? wxFD_SAVE : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (!request.filters.empty())
        dialog.SetFilterIndex(request.filterIndex);
    FileDialogResult result;
    if (dialog.ShowModal() != wxID_OK)
        return result;
    wxString path = dialog.GetPath();
    wxFileName chosen(path);
    if (!request.defaultExtension.IsEmpty() && !chosen.HasExt()) {
        wxString ext = ToWx(request.defaultExtension);
        path += ext.StartsWith(".") ? ext : "." + ext;
    }
    // The name's bytes as the system holds them, taken as UTF-8. One that is not UTF-8 goes to an open, which says
    // that it cannot open it; a save is told here that it cannot write it, and ends as a cancelled dialog.
    result.path = PathFromWxName(path);
    if (request.save && HasNonUtf8Bytes(result.path)) {
        WxPrompts(parent_).Fail(NonUtf8NameText(result.path, true));
        return FileDialogResult();
    }
    result.accepted = true;
    result.filterIndex = dialog.GetFilterIndex();
    return result;
}
