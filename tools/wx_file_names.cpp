#include "tools/wx_file_names.h"

#include <wx/filedlg.h>

#include "text/files.h"

// The few GTK and GLib calls needed here, declared as the toolkit's libraries export them (the program links those
// libraries through wx; their development headers are not needed for these).
extern "C" {
char* gtk_file_chooser_get_filename(void* chooser);
int gtk_file_chooser_set_current_folder(void* chooser, const char* folder);
void gtk_file_chooser_set_current_name(void* chooser, const char* name);
char* g_filename_from_uri(const char* uri, char** hostname, void** error);
void g_free(void* memory);
}

namespace {

// A string that GLib allocated, freed with g_free.
struct GlibText {
    explicit GlibText(char* s) : s(s) {}
    GlibText(const GlibText&) = delete;
    GlibText& operator=(const GlibText&) = delete;
    ~GlibText() { g_free(s); }
    char* s;
};

} // namespace

void StartFileDialogIn(wxFileDialog& dialog, const std::string& folder, const std::string& name) {
    void* chooser = dialog.GetHandle();
    if (!chooser)
        return;
    if (!folder.empty())
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (!name.empty() && dialog.HasFdFlag(wxFD_SAVE) &&
        !HasNonUtf8Bytes(PathFromNameBytes(name.data(), name.size())))
        gtk_file_chooser_set_current_name(chooser, name.c_str());
}

std::optional<std::string> ChosenFileBytes(wxFileDialog& dialog) {
    void* chooser = dialog.GetHandle();
    if (!chooser)
        return std::nullopt;
    const GlibText name(gtk_file_chooser_get_filename(chooser));
    if (!name.s || !*name.s)
        return std::nullopt;
    return std::string(name.s);
}

std::vector<std::string> FilesOfUriList(const std::string& list, std::vector<std::string>* refused) {
    std::vector<std::string> files;
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        std::string uri = list.substr(at, end - at);
        at = end + 1;
        if (!uri.empty() && uri.back() == '\r')
            uri.pop_back();
        if (uri.empty() || uri[0] == '#')
            continue;
        const GlibText file(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
        if (file.s && *file.s)
            files.emplace_back(file.s);
        else if (refused)
            refused->push_back(uri);
    }
    return files;
}
