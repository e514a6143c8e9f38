#include "tools/wx_file_names.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <iterator>

#include <wx/filedlg.h>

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

// The file-name fields (GtkFileChooserEntry: the location and the name) among a widget and its children, kept in a
// fixed array: this runs inside GTK's C code, where nothing may throw.
struct NameFields {
    void* entries[4];
    size_t count = 0;
};

void CollectNameFields(void* widget, void* fields) {
    NameFields& found = *static_cast<NameFields*>(fields);
    const char* type = g_type_name_from_instance(widget);
    if (type && std::strcmp(type, "GtkFileChooserEntry") == 0) {
        if (found.count < std::size(found.entries))
            found.entries[found.count++] = widget;
    } else if (g_type_check_instance_is_a(widget, gtk_container_get_type())) {
        gtk_container_forall(widget, CollectNameFields, fields);
    }
}

// The path that a text typed into a name field names, as given: a file: URI decoded (uriPath, GLib's reading of
// it), "~/" in the home folder, a relative text from the dialog's folder. Empty when the text names no local file.
std::string TypedPath(const std::string& text, const char* uriPath, const std::string& folder) {
    if (text.rfind("file:", 0) == 0)
        return uriPath ? std::string(uriPath) : std::string();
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
    // What was typed into the name fields, where it says more than the toolkit's choice:
    // - a location typed as a file: URI reaches the choice through GIO, which names the file of the same path on this
    //   computer whatever the URI's host: a URI of another computer chooses no file here;
    // - GTK takes a typed ".." by the text (GLib cuts the part before it, which after a link to a folder leads to
    //   another folder than the system's): where the file chosen is that cut form of the typed name, the typed name is
    //   the file meant, and the library resolves it as the system does.
    NameFields fields;
    gtk_container_forall(chooser, CollectNameFields, &fields);
    const GlibText folder(gtk_file_chooser_get_current_folder(chooser));
    for (size_t k = 0; k < fields.count; ++k) {
        const char* text = gtk_entry_get_text(fields.entries[k]);
        if (!text || !*text)
            continue;
        const FileUri uri(text);
        if (uri.OfAnotherComputer())
            return std::nullopt;
        const std::string typed = TypedPath(text, uri.path.s, folder.s ? folder.s : "");
        if (typed.empty() || !HasDotDotPart(typed))
            continue;
        const GlibText cut(g_canonicalize_filename(typed.c_str(), nullptr));
        if (cut.s && std::strcmp(cut.s, name.s) == 0)
            return typed;
    }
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
