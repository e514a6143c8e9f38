#include "tools/wx_file_names.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

#include <wx/filedlg.h>

#include "text/files.h"
#include "text/str.h"

// The few GTK and GLib calls needed here, declared as the toolkit's libraries export them (the program links those
// libraries through wx; their development headers are not needed for these).
extern "C" {
char* gtk_file_chooser_get_filename(void* chooser);
char* gtk_file_chooser_get_current_folder(void* chooser);
int gtk_file_chooser_set_current_folder(void* chooser, const char* folder);
void gtk_file_chooser_set_current_name(void* chooser, const char* name);
int gtk_file_chooser_get_action(void* chooser);
unsigned long gtk_file_chooser_get_type();
unsigned long gtk_dialog_get_type();
unsigned long gtk_container_get_type();
void gtk_container_forall(void* container, void (*callback)(void* widget, void* data), void* data);
const char* gtk_entry_get_text(void* entry);
void gtk_entry_set_text(void* entry, const char* text);
void* gtk_entry_get_completion(void* entry);
void* gtk_entry_completion_get_model(void* completion);
unsigned long gtk_search_entry_get_type();
int gtk_widget_get_visible(void* widget);
int gtk_widget_get_child_visible(void* widget);
void* gtk_widget_get_parent(void* widget);
const char* g_type_name_from_instance(void* instance);
int g_type_check_instance_is_a(void* instance, unsigned long type);
char* g_filename_from_uri(const char* uri, char** hostname, void** error);
int g_ascii_strncasecmp(const char* a, const char* b, size_t length);
char* g_canonicalize_filename(const char* filename, const char* relativeTo);
char* g_build_filename(const char* first, ...);
const char* g_get_home_dir();
void g_free(void* memory);
void* g_type_class_ref(unsigned long type);
unsigned int g_signal_lookup(const char* name, unsigned long type);
unsigned long g_signal_add_emission_hook(unsigned int signal, unsigned int detail,
                                         int (*hook)(void* hint, unsigned int count, const void* values, void* data),
                                         void* data, void (*destroy)(void* data));
unsigned int g_signal_handlers_block_matched(void* instance, int mask, unsigned int signal, unsigned int detail,
                                            void* closure, void* function, void* data);
void* g_value_get_object(const void* value);
int g_value_get_int(const void* value);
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

// Two parts of a path joined as GLib joins them (g_build_filename): one "/" between them, however many either side
// brings, so that no folder (the root, a home of "/", a folder ending in "/") doubles it.
std::string JoinedPath(const std::string& folder, const std::string& rest) {
    const GlibText joined(g_build_filename(folder.c_str(), rest.c_str(), static_cast<const char*>(nullptr)));
    return joined.s ? std::string(joined.s) : std::string();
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
        return JoinedPath(HomeFolderOf(text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1)),
                          slash == std::string::npos ? std::string() : text.substr(slash));
    }
    return folder.empty() ? std::string() : JoinedPath(folder, text);
}

// The file that GTK takes for a name field's text (typed: TypedPath's reading of it): the text's folder as GLib reads
// it (a file: URI decoded, a ".." cut from the text with the part before it), and in that folder the text's last part
// as it stands (a URI's escapes kept).
std::string GtkFileOf(const std::string& text, const std::string& typed) {
    const GlibText whole(g_canonicalize_filename(typed.c_str(), nullptr));
    const size_t slash = text.rfind('/');
    if (!whole.s || (slash != std::string::npos && slash + 1 == text.size()))
        return whole.s ? std::string(whole.s) : std::string();
    std::string folder(whole.s);
    const size_t end = folder.rfind('/');
    folder.resize(end == 0 || end == std::string::npos ? 1 : end);
    const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    const GlibText cut(g_canonicalize_filename(JoinedPath(folder, last).c_str(), nullptr));
    return cut.s ? std::string(cut.s) : std::string();
}

bool HasDotDotPart(const std::string& path) {
    for (size_t at = path.find(".."); at != std::string::npos; at = path.find("..", at + 1))
        if ((at == 0 || path[at - 1] == '/') && (at + 2 == path.size() || path[at + 2] == '/'))
            return true;
    return false;
}

// The name fields that a choice of the dialog can come from (none while its search is shown: the search chooses its
// selected result): each field shown and holding a text that names a path here (typed: TypedPath's reading), handed
// to visit(entry, text, uri, typed) until it returns true.
template <typename Visit> void VisitTypedNames(void* chooser, Visit visit) {
    DialogParts parts;
    gtk_container_forall(chooser, CollectDialogParts, &parts);
    for (size_t k = 0; k < parts.searchCount; ++k)
        if (ShownIn(parts.searches[k], chooser))
            return;
    const GlibText folder(gtk_file_chooser_get_current_folder(chooser));
    for (size_t k = 0; k < parts.entryCount; ++k) {
        const char* text = gtk_entry_get_text(parts.entries[k]);
        if (!text || !*text || !ShownIn(parts.entries[k], chooser))
            continue;
        const FileUri uri(text);
        const std::string typed = TypedPath(text, uri.path.s, folder.s ? folder.s : "");
        if (!typed.empty() && visit(parts.entries[k], text, uri, typed))
            return;
    }
}

// A GValue as GLib lays it out: the signal's values come as an array of them.
struct GlibValue {
    unsigned long type;
    union {
        int i;
        long l;
        long long ll;
        double d;
        void* p;
    } data[2];
};

bool IsAcceptingResponse(int response) {
    // GTK_RESPONSE_ACCEPT, _OK, _YES and _APPLY: the answers after which a file dialog reads its choice.
    return response == -3 || response == -5 || response == -8 || response == -10;
}

// Puts text into a name field without its completion popping up: the field loads the folder that the text names, and
// once that is loaded its completion would pop its list up, whose grab of the keyboard cancels the dialog's accepting
// button while the button shows itself pressed (GTK presses it again once it has checked the typed file): the answer
// would be lost, and Return needed twice. That folder's names are then not offered for completion until the text
// names another folder.
void SetTextUncompleted(void* entry, const char* text) {
    constexpr int kMatchData = 1 << 4; // G_SIGNAL_MATCH_DATA
    gtk_entry_set_text(entry, text);
    void* completion = gtk_entry_get_completion(entry);
    if (void* folder = completion ? gtk_entry_completion_get_model(completion) : nullptr)
        g_signal_handlers_block_matched(folder, kMatchData, 0, 0, nullptr, nullptr, entry);
}

// Runs as a file dialog is answered, before the dialog's own handlers read its name fields: a typed name with ".." is
// put into its field as the path that the system names (absolute, each ".." after an existing folder resolved
// through its links; in a save dialog a ".." after a folder still to be made drops that folder, as the saves make
// it). GTK would read the ".." by the text: check the folder that the text-cut name leads to (and refuse the file
// where that folder does not exist) and go to it. A name that the system leaves with a ".." (one after a file or a
// missing name), a location of another computer and a path that is not UTF-8 (a field holds text) stay as typed.
// This runs inside GTK's C code: nothing may leave it as an exception.
int ResolveTypedDotDot(void*, unsigned int count, const void* values, void*) {
    try {
        const auto* value = static_cast<const GlibValue*>(values);
        void* chooser = count >= 2 ? g_value_get_object(&value[0]) : nullptr;
        if (!chooser || !g_type_check_instance_is_a(chooser, gtk_file_chooser_get_type()) ||
            !IsAcceptingResponse(g_value_get_int(&value[1])))
            return 1;
        const bool save = gtk_file_chooser_get_action(chooser) == 1; // GTK_FILE_CHOOSER_ACTION_SAVE
        VisitTypedNames(chooser, [save](void* entry, const char*, const FileUri& uri, const std::string& typed) {
            if (uri.OfAnotherComputer() || !HasDotDotPart(typed))
                return false;
            CStrW path = PathFromNameBytes(typed);
            if (save)
                MakeAbsoluteSavePath(path);
            else
                MakeAbsolutePath(path);
            const std::string resolved = NameBytesFromPath(path);
            if (!HasNonUtf8Bytes(path) && !HasDotDotPart(resolved))
                SetTextUncompleted(entry, resolved.c_str());
            return false;
        });
    } catch (...) {
    }
    return 1; // the hook stays for the next answer
}

// Installs ResolveTypedDotDot once, for every dialog's answer ("response" of GtkDialog; it acts on file dialogs).
void ResolveTypedNamesOnAnswer() {
    static const bool installed = [] {
        g_type_class_ref(gtk_dialog_get_type()); // the signal exists once the class does
        const unsigned int response = g_signal_lookup("response", gtk_dialog_get_type());
        return response != 0 && g_signal_add_emission_hook(response, 0, ResolveTypedDotDot, nullptr, nullptr) != 0;
    }();
    (void)installed;
}

// Why a chosen name is no file to open, in the words of the programs' open: empty when a file stands there.
std::string NoFileReason(const std::string& file) {
    struct stat st {};
    const int error = ::stat(file.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error == 0)
        return {};
    if (error == ENOENT)
        return "The file " + file + " does not exist.";
    return "The file " + file + " could not be opened (" + std::strerror(error) + ").";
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
    // chooses its selected result whatever the fields hold) and the file chosen is the one GTK reads in the text
    // (GtkFileOf). A text left in a field that a search or the recent files hide leaves the choice to GTK; a row
    // picked in the list puts its own name into the field. Where the text counts, the file is the one the text names
    // as GLib reads it:
    // - a location typed as a file: URI names its decoded path (GTK keeps the escapes of its last part), and a URI of
    //   another computer chooses no file here (GIO would name the file of the same path on this computer);
    // - a typed ".." that GTK took by the text (GLib cuts the part before it, which after a link to a folder leads to
    //   another folder than the system's) comes back as typed, for the library to resolve as the system does.
    std::optional<std::string> chosen(name.s);
    VisitTypedNames(chooser, [&](void*, const char* text, const FileUri& uri, const std::string& typed) {
        if (GtkFileOf(text, typed) != name.s)
            return false;
        if (uri.OfAnotherComputer()) {
            chosen.reset();
        } else if (HasDotDotPart(typed)) {
            chosen = typed;
        } else {
            const GlibText canonical(g_canonicalize_filename(typed.c_str(), nullptr));
            chosen = canonical.s ? canonical.s : name.s;
        }
        return true;
    });
    return chosen;
}

std::optional<std::string> ChooseFileIn(wxFileDialog& dialog, const std::function<void(const std::string&)>& say) {
    ResolveTypedNamesOnAnswer();
    while (dialog.ShowModal() == wxID_OK) {
        std::optional<std::string> chosen = ChosenFileBytes(dialog);
        if (!chosen) {
            say("The chosen file cannot be used: it is not a file of this computer's folders.");
            return std::nullopt;
        }
        const std::string refusal = dialog.HasFdFlag(wxFD_SAVE) ? std::string() : NoFileReason(*chosen);
        if (refusal.empty())
            return chosen;
        // The dialog comes back in the folder it showed, for another choice: GTK would show its start view (the
        // recent files) to a dialog shown again.
        const GlibText folder(gtk_file_chooser_get_current_folder(dialog.GetHandle()));
        say(refusal);
        if (folder.s)
            gtk_file_chooser_set_current_folder(dialog.GetHandle(), folder.s);
    }
    return std::nullopt;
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
