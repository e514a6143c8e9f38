#include "tools/wx_file_names.h"

#include <wx/filedlg.h>

#include <cstring>

#include "text/files.h"

// The few GTK and GLib calls needed here, declared as the toolkit's libraries export them (the program links those
// libraries through wx; their development headers are not needed for these).
extern "C" {
char* gtk_file_chooser_get_filename(void* chooser);
char* gtk_file_chooser_get_current_folder(void* chooser);
int gtk_file_chooser_set_current_folder(void* chooser, const char* folder);
void gtk_file_chooser_set_current_name(void* chooser, const char* name);
unsigned long gtk_container_get_type();
void gtk_container_forall(void* container, void (*callback)(void* widget, void* data), void* data);
const char* gtk_entry_get_text(void* entry);
const char* g_type_name_from_instance(void* instance);
int g_type_check_instance_is_a(void* instance, unsigned long type);
char* g_filename_from_uri(const char* uri, char** hostname, void** error);
char* g_canonicalize_filename(const char* filename, const char* relativeTo);
const char* g_get_home_dir();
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

// The texts of the file-name fields (GtkFileChooserEntry: the location and the name) among the widget and its
// children.
void CollectNameFields(void* widget, void* texts) {
    const char* type = g_type_name_from_instance(widget);
    if (type && std::strcmp(type, "GtkFileChooserEntry") == 0) {
        if (const char* text = gtk_entry_get_text(widget); text && *text)
            static_cast<std::vector<std::string>*>(texts)->emplace_back(text);
    } else if (g_type_check_instance_is_a(widget, gtk_container_get_type())) {
        gtk_container_forall(widget, CollectNameFields, texts);
    }
}

// The path that a text typed into a name field names, as given: a file: URI decoded, "~/" in the home folder, a
// relative text from the dialog's folder. Empty when the text names no local file.
std::string TypedPath(const std::string& text, const std::string& folder) {
    if (text.rfind("file:", 0) == 0) {
        const GlibText file(g_filename_from_uri(text.c_str(), nullptr, nullptr));
        return file.s ? std::string(file.s) : std::string();
    }
    if (text[0] == '/')
        return text;
    if (text == "~" || text.rfind("~/", 0) == 0)
        return g_get_home_dir() + text.substr(1);
    return folder.empty() ? std::string() : folder + "/" + text;
}

bool HasDotDotPart(const std::string& path) {
    for (size_t at = path.find(".."); at != std::string::npos; at = path.find("..", at + 1))
        if ((at == 0 || path[at - 1] == '/') && (at + 2 == path.size() || path[at + 2] == '/'))
            return true;
    return false;
}

// GTK takes a ".." typed into a name field by the text: GLib cuts the part before it, which after a link to a folder
// leads to another folder than the system's. Where the file chosen is that cut form of the typed name, the typed name
// is the file meant, and the library resolves it as the system does.
std::string TypedNameOf(void* chooser, const std::string& chosen) {
    std::vector<std::string> texts;
    gtk_container_forall(chooser, CollectNameFields, &texts);
    const GlibText folder(gtk_file_chooser_get_current_folder(chooser));
    for (const std::string& text : texts) {
        const std::string typed = TypedPath(text, folder.s ? folder.s : "");
        if (typed.empty() || !HasDotDotPart(typed))
            continue;
        const GlibText cut(g_canonicalize_filename(typed.c_str(), nullptr));
        if (cut.s && chosen == cut.s)
            return typed;
    }
    return chosen;
}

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
    return TypedNameOf(chooser, name.s);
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
