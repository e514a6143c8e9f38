#include "tools/wx_file_names.h"

#include <unistd.h>

#include <climits>
#include <cstring>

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
const char* g_type_name_from_instance(void* instance);
int g_type_check_instance_is_a(void* instance, unsigned long type);
unsigned long gtk_container_get_type();
void gtk_container_forall(void* container, void (*callback)(void* widget, void* data), void* data);
const char* gtk_entry_get_text(void* entry);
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

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
    for (; *a && AsciiLower(*a) == AsciiLower(*b); ++a, ++b) {
    }
    return *a == *b;
}

// Whether a file: URI's host (as GLib gives it: null when the URI names none) is this computer: "localhost" or the
// name gethostname gives, whatever their ASCII case.
bool IsThisComputer(const char* host) {
    if (!host || !*host || EqualIgnoringAsciiCase(host, "localhost"))
        return true;
    char name[HOST_NAME_MAX + 1] = {};
    return gethostname(name, sizeof name - 1) == 0 && EqualIgnoringAsciiCase(host, name);
}

// A file: URI as GLib reads it: the file's path (null for another scheme or a URI it cannot read) and the host it
// names (null for none). GLib gives the path whatever the host, and the file of that path here is not a file of
// another computer.
struct FileUri {
    explicit FileUri(const char* uri) : path(nullptr), host(nullptr) {
        path.s = g_filename_from_uri(uri, &host.s, nullptr);
    }
    bool OfThisComputer() const { return path.s && IsThisComputer(host.s); }
    bool OfAnotherComputer() const { return path.s && !IsThisComputer(host.s); }

    GlibText path, host;
};

// Looks for a location field (GtkFileChooserEntry) holding a file: URI of another computer in a widget and the
// widgets inside it; `found` is a bool. Called from GTK's C code: nothing here may throw.
void FindOtherComputersLocation(void* widget, void* found) {
    bool& other = *static_cast<bool*>(found);
    const char* type = g_type_name_from_instance(widget);
    if (type && std::strcmp(type, "GtkFileChooserEntry") == 0) {
        const char* text = gtk_entry_get_text(widget);
        other = other || (text && FileUri(text).OfAnotherComputer());
    }
    if (!other && g_type_check_instance_is_a(widget, gtk_container_get_type()))
        gtk_container_forall(widget, &FindOtherComputersLocation, found);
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
    // A location typed as a file: URI reaches the dialog's choice through GIO, which names the file of the same path
    // on this computer whatever the URI's host: a URI of another computer chooses no file here.
    bool otherComputer = false;
    FindOtherComputersLocation(chooser, &otherComputer);
    if (otherComputer)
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
        const FileUri file(uri.c_str());
        if (file.OfThisComputer() && *file.path.s)
            files.emplace_back(file.path.s);
        else if (refused)
            refused->push_back(uri);
    }
    return files;
}
