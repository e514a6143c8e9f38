#include "tools/wx_file_names.h"

#include <pwd.h>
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
unsigned long gtk_search_entry_get_type();
int gtk_widget_get_visible(void* widget);
int gtk_widget_get_child_visible(void* widget);
void* gtk_widget_get_parent(void* widget);
const char* g_type_name_from_instance(void* instance);
int g_type_check_instance_is_a(void* instance, unsigned long type);
char* g_filename_from_uri(const char* uri, char** hostname, void** error);
int g_ascii_strncasecmp(const char* a, const char* b, size_t length);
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

// The parts of a file dialog that say where its choice came from: the file-name fields (GtkFileChooserEntry: the
// location and the name) and the search field, kept in fixed arrays: this runs inside GTK's C code, where nothing may
// throw.
struct DialogParts {
    void* entries[4];
    size_t entryCount = 0;
    void* searches[2];
    size_t searchCount = 0;
};

template <size_t N> void Keep(void* (&kept)[N], size_t& count, void* widget) {
    if (count < N)
        kept[count++] = widget;
}

void CollectDialogParts(void* widget, void* parts) {
    DialogParts& found = *static_cast<DialogParts*>(parts);
    const char* type = g_type_name_from_instance(widget);
    if (type && std::strcmp(type, "GtkFileChooserEntry") == 0)
        Keep(found.entries, found.entryCount, widget);
    else if (g_type_check_instance_is_a(widget, gtk_search_entry_get_type()))
        Keep(found.searches, found.searchCount, widget);
    else if (g_type_check_instance_is_a(widget, gtk_container_get_type()))
        gtk_container_forall(widget, CollectDialogParts, parts);
}

// Whether a widget of the dialog is shown in it: it and each widget that holds it are shown, also in a stack or a
// revealer (which hide the pages they do not show without hiding them). The dialog itself is hidden once it answered.
bool ShownIn(void* widget, void* dialog) {
    for (; widget && widget != dialog; widget = gtk_widget_get_parent(widget))
        if (!gtk_widget_get_visible(widget) || !gtk_widget_get_child_visible(widget))
            return false;
    return widget == dialog;
}

// The home folder that GLib gives "~user": that user's, else (an unknown user, or "~" alone) the program's.
std::string HomeFolderOf(const std::string& user) {
    if (!user.empty()) {
        struct passwd entry {}, *found = nullptr;
        char buffer[4096];
        if (getpwnam_r(user.c_str(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
            return found->pw_dir;
    }
    return g_get_home_dir();
}

// The path that a text typed into a name field names, as GLib reads it but with its ".." kept: a file: URI (its
// scheme in any case) decoded (uriPath, GLib's reading of it), "~" and "~user" in the home folder, a relative text
// from the dialog's folder. Empty when the text names no local file.
std::string TypedPath(const std::string& text, const char* uriPath, const std::string& folder) {
    if (g_ascii_strncasecmp(text.c_str(), "file:", 5) == 0)
        return uriPath ? std::string(uriPath) : std::string();
    if (text[0] == '/')
        return text;
    if (text[0] == '~') {
        const size_t slash = text.find('/');
        return HomeFolderOf(text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1)) +
               (slash == std::string::npos ? std::string() : text.substr(slash));
    }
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
    // The text of a name field counts only where the dialog chose from it: the field is shown, no search is (a search
    // chooses its selected result whatever the fields hold) and the file chosen is the one the text names (GTK's
    // reading of it, see below). A text left in a field that a search or the recent files hide leaves the choice to
    // GTK; a row picked in the list puts its own name into the field. Where the text counts:
    // - a location typed as a file: URI reaches the choice through GIO, which names the file of the same path on this
    //   computer whatever the URI's host: a URI of another computer chooses no file here;
    // - GTK takes a typed ".." by the text (GLib cuts the part before it, which after a link to a folder leads to
    //   another folder than the system's): the typed name is the file meant, and the library resolves it as the
    //   system does.
    DialogParts parts;
    gtk_container_forall(chooser, CollectDialogParts, &parts);
    for (size_t k = 0; k < parts.searchCount; ++k)
        if (ShownIn(parts.searches[k], chooser))
            return std::string(name.s);
    const GlibText folder(gtk_file_chooser_get_current_folder(chooser));
    for (size_t k = 0; k < parts.entryCount; ++k) {
        const char* text = gtk_entry_get_text(parts.entries[k]);
        if (!text || !*text || !ShownIn(parts.entries[k], chooser))
            continue;
        const FileUri uri(text);
        const std::string typed = TypedPath(text, uri.path.s, folder.s ? folder.s : "");
        if (typed.empty())
            continue;
        const GlibText cut(g_canonicalize_filename(typed.c_str(), nullptr));
        if (!cut.s || std::strcmp(cut.s, name.s) != 0)
            continue;
        if (uri.OfAnotherComputer())
            return std::nullopt;
        return HasDotDotPart(typed) ? typed : std::string(name.s);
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
