#include "editor/ui/wx_ports.h"

#include <sys/stat.h>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "editor/ui/no_memory.h"
#include "editor/ui/wxstr.h"
#include "tools/wx_file_names.h"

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
    // The folder (and name) shown first, and the file chosen, go to the dialog and come back as bytes: a name that
    // is not UTF-8 has no wx text that keeps it.
    const std::string initial = NameBytesFromPath(request.initialPath);
    std::string folder, name;
    struct stat st {};
    if (!initial.empty() && (initial.back() == '/' || (::stat(initial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))) {
        folder = initial;
    } else if (const size_t slash = initial.rfind('/'); slash != std::string::npos) {
        folder = initial.substr(0, slash + 1);
        name = initial.substr(slash + 1);
    } else {
        name = initial;
    }
    wxFileDialog dialog(parent_, request.title.IsEmpty() ? wxString(wxFileSelectorPromptStr) : ToWx(request.title),
                        "", "", wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard,
                        request.save ? wxFD_SAVE : wxFD_OPEN);
    StartFileDialogIn(dialog, folder, name);
    if (!request.filters.empty())
        dialog.SetFilterIndex(request.filterIndex);
    FileDialogResult result;
    std::optional<std::string> chosen =
        ChooseFileIn(dialog, [this](const std::string& text) { WxPrompts(parent_).Fail(PathFromNameBytes(text)); });
    if (!chosen)
        return result;
    // The default extension goes to a last part without one (a leading dot starts a name, not an extension).
    const size_t lastPart = chosen->rfind('/') + 1;
    const size_t dot = chosen->rfind('.');
    if (!request.defaultExtension.IsEmpty() && (dot == std::string::npos || dot <= lastPart)) {
        const std::string ext = NameBytesFromPath(request.defaultExtension);
        *chosen += ext[0] == '.' ? ext : "." + ext;
    }
    result.path = PathFromNameBytes(chosen->data(), chosen->size());
    result.accepted = true;
    result.filterIndex = dialog.GetFilterIndex();
    return result;
}
