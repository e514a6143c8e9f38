/*
 * Collects the file paths that a specification names into an item list. CollectFiles removes
 * quotes and outer spaces, splits the text on ';' and runs each part through CollectPart.
 * CollectPart either treats the part as the regular-expression form, listing every file with a
 * "*.*" mask and keeping the names the caller's matcher accepts, or splits it into a folder and a
 * mask for a Walker. Walker reads each folder through ReadFolder, sorted by name bytes, and
 * appends the matching files; Tree visits subfolders first and records each (device, inode) in
 * visited_. Names go to the system through ToUtf8 and come back through FromUtf8, so names that
 * are not UTF-8 keep their bytes.
 */
#include "text/collector.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "text/charclass.h"
#include "text/encoding.h"
#include "text/files.h"

namespace {

std::u16string View(const CStrW& s) { return std::u16string(s.GetBuffer(), size_t(s.GetLength())); }

CStrW Str(const std::u16string& s) {
    CStrW r;
    r.Assign(s.data(), int(s.size()));
    return r;
}

// Names and paths keep their bytes: a name that is not UTF-8 stands in the items with its bytes as lone surrogates
// (PathFromNameBytes), and such a path goes back to the system as those bytes.
std::string ToUtf8(const std::u16string& s) { return NameBytesFromPath(Str(s)); }

std::u16string FromUtf8(const std::string& s) { return View(PathFromNameBytes(s.data(), s.size())); }

// Matching with backtracking: when a unit fails after a '*', the star is made to cover one more
// unit of the name. Example: mask "a*c" against "abcbc" first pairs the 'c' at position 2; the
// name is not used up, so the star grows and the last 'c' matches.
bool WildMatch(std::u16string_view mask, std::u16string_view name) {
    // Without this case, "*.*" would need a dot in the name.
    if (mask == u"*.*") return true;
    size_t m = 0, n = 0, starM = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == u'?' || ToLowerUnit(mask[m]) == ToLowerUnit(name[n]))) {
            ++m;
            ++n;
        } else if (starM != std::u16string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*') ++m;
    return m == mask.size();
}

struct Entry {
    std::string name; // as the file system holds it
    bool folder;
    bool link; // a symbolic link (to what folder says)
};

// The entries of a folder in name order ("." and ".." left out); false when it cannot be read.
bool ReadFolder(const std::string& path, std::vector<Entry>* entries, dev_t* dev, ino_t* ino) {
    entries->clear();
    DIR* d = opendir(path.c_str());
    if (!d) return false;
    struct stat st;
    if (fstat(dirfd(d), &st) == 0) {
        *dev = st.st_dev;
        *ino = st.st_ino;
    }
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        bool folder = e->d_type == DT_DIR;
        bool link = e->d_type == DT_LNK;
        // Some file systems leave d_type unknown; the entry is then checked without following
        // links. If that check fails, the entry counts as a plain file.
        if (e->d_type == DT_UNKNOWN && fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            link = S_ISLNK(st.st_mode), folder = S_ISDIR(st.st_mode);
        // A link whose target cannot be reached counts as a file and is listed.
        if (link) // a link is a folder or a file as what it points at is
            folder = fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        entries->push_back({e->d_name, folder, link});
    }
    closedir(d);
    // The sort compares bytes, so names are ordered case-sensitively by their UTF-8 bytes.
    std::sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

// Lists the files of a folder or a tree. Paths go to the system as UTF-8 (fs); items carry the folder
// in the form the caller wants to show (shown) followed by the names below it.
class Walker {
  public:
    Walker(std::u16string mask, CItemList& list, bool exclude) : mask_(std::move(mask)), list_(list), exclude_(exclude) {}

    // fs: an absolute path ending in '/'; shown: what stands for it in the items.
    void Tree(const std::string& fs, const std::u16string& shown) {
        std::vector<Entry> entries;
        dev_t dev = 0;
        ino_t ino = 0;
        // A folder already seen through another path, such as a bind mount, is not entered again.
        if (!ReadFolder(fs, &entries, &dev, &ino) || !visited_.insert({dev, ino}).second) return;
        for (const Entry& e : entries)
            if (e.folder && !e.link && e.name[0] != '.') Tree(fs + e.name + "/", shown + FromUtf8(e.name) + u"/");
        Files(entries, shown);
    }

    void Folder(const std::string& fs, const std::u16string& shown) {
        std::vector<Entry> entries;
        dev_t dev;
        ino_t ino;
        if (ReadFolder(fs, &entries, &dev, &ino)) Files(entries, shown);
    }

  private:
    void Files(const std::vector<Entry>& entries, const std::u16string& shown) {
        for (const Entry& e : entries) {
            if (e.folder) continue;
            std::u16string name = FromUtf8(e.name);
            // When exclude_ is set, the test is inverted and only files that do not match are
            // added.
            if (WildMatch(mask_, name) != exclude_) list_.items.Add(Str(shown + name));
        }
    }

    std::u16string mask_;
    CItemList& list_;
    bool exclude_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::u16string CurrentFolder() {
    std::vector<char> buf(4096);
    // The buffer doubles while getcwd reports ERANGE. It stops with an empty result past about 1
    // MiB or on any other error.
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
    return FromUtf8(WithSlash(buf.data()));
}

bool IsFile(const std::u16string& path) { return FileExistsW(path.c_str()) == 1; }
bool Exists(const std::u16string& path) { return IsFile(path) || FolderExistsW(path.c_str()) == 1; }

bool IsRegexForm(const std::u16string& part) {
    if (part.size() <= 2 || std::count(part.begin(), part.end(), u'/') != 2) return false;
    for (size_t i = part.rfind(u'/') + 1; i < part.size(); ++i)
        if (part[i] != u'i' && part[i] != u'x' && part[i] != u's') return false;
    // A path that really exists wins over the pattern reading.
    return !Exists(part);
}

void AppendItems(CItemList& to, const CItemList& from) {
    for (int i = 0; i < from.items.GetCount(); ++i) to.items.Add(from.items.ElementAt(i)->text);
}

int CollectPart(CItemList& list, const std::u16string& part, bool recurse, bool fullPaths, bool exclude,
                CollectorNameMatcher matcher) {
    if (IsRegexForm(part)) {
        if (!matcher) return 0;
        size_t first = part.find(u'/');
        std::u16string mask = part.substr(0, first);
        if (!mask.empty()) mask += u'/';
        mask += u"*.*";
        CItemList candidates;
        if (CollectFiles(candidates, mask.c_str(), recurse, fullPaths, 0, nullptr) == 0) return 0;
        const std::u16string pattern = part.substr(first);
        for (int i = 0; i < candidates.items.GetCount(); ++i) {
            const CStrW& path = candidates.items.ElementAt(i)->text;
            std::u16string_view p(path.GetBuffer(), size_t(path.GetLength()));
            size_t slash = p.rfind(u'/');
            // The matcher gets the whole path and the offset where the file name starts, so the
            // pattern sees only the name.
            int name = slash == std::u16string_view::npos ? 0 : int(slash + 1);
            if ((matcher(path, name, pattern.c_str()) != 0) != exclude) list.items.Add(path);
        }
        return list.items.GetCount();
    }

    // Returns 0 for an existing folder, and for a missing name without '*' or '?', such as
    // "notes.txt" when that file does not exist.
    if (!IsFile(part) && (Exists(part) || part.find_first_of(u"*?") == std::u16string::npos)) return 0;

    // Folder part A (with its '/') and mask B.
    size_t slash = part.rfind(u'/');
    std::u16string a = slash == std::u16string::npos ? std::u16string() : part.substr(0, slash + 1);
    std::u16string b = slash == std::u16string::npos ? part : part.substr(slash + 1);
    std::u16string base = a; // absolute, ending in '/'
    if (base.empty() || base[0] != u'/') {
        const std::u16string cwd = CurrentFolder();
        if (cwd.empty()) return 0;
        base = cwd + a;
    }
    // A relative result keeps A where base stands.

    Walker walker(b, list, exclude);
    if (recurse)
        walker.Tree(ToUtf8(base), fullPaths ? base : a);
    else
        walker.Folder(ToUtf8(base), fullPaths ? base : a);
    return list.items.GetCount();
}

} // namespace

int MatchesFileMask(const char16_t* mask, const char16_t* name) {
    return mask && name && WildMatch(mask, name) ? 1 : 0;
}

int CollectFiles(CItemList& list, const char16_t* spec, int recurse, int fullPaths, int exclude,
                 CollectorNameMatcher matcher) {
    list.Reset();
    if (!spec) return 0;
    std::u16string s;
    for (const char16_t* p = spec; *p; ++p)
        if (*p != u'"') s.push_back(*p);
    size_t begin = s.find_first_not_of(u' ');
    if (begin == std::u16string::npos) return 0;
    // Only spaces are trimmed; tabs stay in the path.
    s = s.substr(begin, s.find_last_not_of(u' ') - begin + 1);

    // A part without ';' goes straight to CollectPart; the recursive calls below always take this
    // path.
    if (s.find(u';') == std::u16string::npos) return CollectPart(list, s, recurse, fullPaths, exclude, matcher);
    size_t start = 0;
    for (;;) {
        size_t end = s.find(u';', start);
        std::u16string part = s.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        CItemList one;
        // An empty part (as in "a;;b") or a part that lists nothing ends the whole call with 0.
        // Items already appended from earlier parts stay in list.
        if (CollectFiles(one, part.c_str(), recurse, fullPaths, exclude, matcher) == 0) return 0;
        AppendItems(list, one);
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return list.items.GetCount();
}

void CollectFilesInTree(const CStrW& folder, const char16_t* mask, CItemList& list, int exclude) {
    std::string fs = WithSlash(ToUtf8(View(folder)));
    // A null mask becomes empty, which matches no non-empty name; with exclude set, every file is
    // listed instead.
    Walker(mask ? mask : u"", list, exclude != 0).Tree(fs, FromUtf8(fs));
}

void CollectFilesInFolder(const CStrW& folder, const char16_t* mask, CItemList& list, int exclude) {
    std::string fs = WithSlash(ToUtf8(View(folder)));
    Walker(mask ? mask : u"", list, exclude != 0).Folder(fs, FromUtf8(fs));
}
