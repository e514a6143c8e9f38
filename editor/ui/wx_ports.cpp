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
    // A path in the text that holds a name's bytes shows each byte that is not UTF-8 as "\xE9".
    wxMessageDialog box(parent_, ToWx(ShownPath(text)), "Quillon", style);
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
    result.path = PathFromWxName(path);
    result.accepted = true;
    result.filterIndex = dialog.GetFilterIndex();
    return result;
}
