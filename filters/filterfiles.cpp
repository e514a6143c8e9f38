// Custom-filter files: the filter folder, the sorted list of filter files and their names, the names a user may
// give a new filter, and reading and writing filter texts.
#include "filters/filterfiles.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "text/charclass.h"
#include "text/collector.h"
#include "text/detect.h"
#include "text/encoding.h"
#include "text/files.h"
#include "text/mappedfile.h"
#include "text/system.h"

namespace {

bool IsWritableFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The user's home folder: $HOME, else the user database's entry; either by its bytes.
CStrW HomeFolder() {
    CStrW home;
    GetEnvPathW(home, u"HOME");
    if (!home.IsEmpty())
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        home = PathFromNameBytes(found->pw_dir, std::strlen(found->pw_dir));
    return home;
}

CStrW& WithSlash(CStrW& folder) {
    if (folder.IsEmpty() || folder.GetAt(folder.GetLength() - 1) != u'/')
        folder.Append(u'/');
    return folder;
}

bool EndsWithPat(const CStrW& name) {
    return name.GetLength() >= 4 && name.Mid(name.GetLength() - 4, 4).EqualsNoCase(CStrW(u".pat"));
}

// Paths in ascending order unit by unit after case folding; a prefix before the longer path.
bool FoldedLess(const CStrW& a, const CStrW& b) {
    const int n = std::min(a.GetLength(), b.GetLength());
    const char16_t* pa = a.GetBuffer();
    const char16_t* pb = b.GetBuffer();
    for (int k = 0; k < n; ++k) {
        const char16_t la = ToLowerUnit(pa[k]), lb = ToLowerUnit(pb[k]);
        if (la != lb)
            return la < lb;
    }
    return a.GetLength() < b.GetLength();
}

bool IsControlUnit(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

} // namespace

// ---- Folder ----

CStrW ChooseFilterFolder(const CStrW& programFolder) {
    if (!programFolder.IsEmpty()) {
        CStrW beside = programFolder;
        WithSlash(beside).Append(u"Filters");
        const std::string besideBytes = NameBytesFromPath(beside);
        const bool usable = Exists(besideBytes) ? IsWritableFolder(besideBytes)
                                                : IsWritableFolder(NameBytesFromPath(programFolder));
        if (usable)
            return WithSlash(beside);
    }
    CStrW data;
    GetEnvPathW(data, u"XDG_DATA_HOME");
    if (data.IsEmpty() || data.GetAt(0) != u'/') { // relative values are ignored, as for every XDG folder
        data = HomeFolder();
        WithSlash(data).Append(u".local/share");
    }
    WithSlash(data).Append(u"Quillon/Filters/");
    return data;
}

CStrW GetFilterFolder() {
    CStrW program;
    GetModuleFolderW(program);
    return ChooseFilterFolder(program);
}

// ---- Names ----

CStrW FilterNameFromPath(const CStrW& path) {
    const int slash = path.FindChar(u'/', S_DEFAULT_OFFSET, true);
    CStrW name = slash < 0 ? path : path.Mid(slash + 1, path.GetLength() - slash - 1);
    if (EndsWithPat(name))
        name.Truncate(name.GetLength() - 4);
    return name;
}

CStrW FilterPathForName(const CStrW& folder, const CStrW& name) {
    CStrW path = folder;
    WithSlash(path).Append(name).Append(u".pat");
    return path;
}

FilterNameProblem CheckFilterName(const CStrW& name) {
    if (name.IsEmpty())
        return FilterNameEmpty;
    const char16_t* p = name.GetBuffer();
    for (int k = 0; k < name.GetLength(); ++k) {
        if (IsControlUnit(p[k]))
            return FilterNameControl;
        if (p[k] == u'/' || p[k] == u'\\')
            return FilterNameSeparator;
    }
    if (name.Find(CStrW(u"..")) >= 0)
        return FilterNameDots;
    return FilterNameOk;
}

CStrW FilterNameProblemText(FilterNameProblem problem) {
    switch (problem) {
    case FilterNameEmpty:
        return u"Please enter a name for the filter.";
    case FilterNameSeparator:
        return u"A filter name cannot contain \"/\" or \"\\\".";
    case FilterNameDots:
        return u"A filter name cannot contain \"..\".";
    case FilterNameControl:
        return u"A filter name cannot contain control characters.";
    case FilterNameOk:
        break;
    }
    return CStrW();
}

// ---- List ----

void FilterList::Fill(const CStrW& folder) {
    paths.RemoveAll();
    names.RemoveAll();
    CStrW dir = folder;
    if (dir.GetLength() > 1 && dir.GetAt(dir.GetLength() - 1) == u'/')
        dir.Truncate(dir.GetLength() - 1);
    CItemList found;
    CollectFilesInFolder(dir, u"*.pat", found, 0);
    std::vector<const CStrW*> sorted;
    for (int k = 0; k < found.items.GetCount(); ++k)
        sorted.push_back(&found.items.ElementAt(k)->text);
    std::stable_sort(sorted.begin(), sorted.end(), [](const CStrW* a, const CStrW* b) { return FoldedLess(*a, *b); });
    for (const CStrW* path : sorted) {
        paths.Add(*path);
        names.Add(FilterNameFromPath(*path));
    }
}

CStrW FilterList::ShownName(int k) const { return ShownPath(*names.ElementAt(k)); }

int FilterList::FindSelection(const CStrW& currentPath, const CStrW& currentName) const {
    if (names.GetCount() == 0)
        return -1;
    // Two files may share a name ignoring case (and, shown, "caf" E9 and "caf\xE9" look alike): the file itself
    // decides first, then the name as it is.
    int sameName = -1, sameFolded = -1;
    for (int k = 0; k < names.GetCount(); ++k) {
        if (!currentPath.IsEmpty() && *paths.ElementAt(k) == currentPath)
            return k;
        if (*names.ElementAt(k) == currentName)
            sameName = k;
        else if (names.ElementAt(k)->EqualsNoCase(currentName))
            sameFolded = k;
    }
    return sameName >= 0 ? sameName : sameFolded >= 0 ? sameFolded : 0;
}

// ---- Reading and writing ----

int LoadFilterText(const CStrW& path, CStrW& text, int* error) {
    int ignored = 0;
    int& why = error ? *error : ignored;
    why = 0;
    text.Empty();
    // A copy in memory of this program's own: another program that cuts the file short meanwhile cannot fault the
    // reading, as it would fault the pages of a mapping (a file that changes while it is copied is refused).
    CMappedFile file;
    const char* bytes = static_cast<const char*>(file.OpenCopyW(path.GetBuffer()));
    const uint64_t size = file.GetSize();
    if (!bytes) {
        why = file.Error() == CMappedFile::kEmpty ? 0 : file.Error();
        if (why == EINVAL && FolderExistsW(path.GetBuffer()))
            why = EISDIR;
        return 0;
    }
    if (size >= uint64_t(CStrW::kMaxCapacity)) {
        why = EFBIG;
        return 0;
    }
    // UTF-16 (with a mark, or 16-bit text without one) is read as the program writes it.
    const int bom = DetectBom(bytes, int64_t(size));
    int order = 0;
    if ((bom != BomNone && bom != BomUtf8) ||
        (bom == BomNone && (HasZeroByte(int64_t(size), bytes) ||
                            DetectTextEncoding(order, bytes, int64_t(size)) == EncodingUtf16)))
    {
        errno = 0;
        if (LoadTextFileW(text, path.GetBuffer()))
            return 1;
        why = errno != 0 ? errno : EIO;
        return 0;
    }
    // Else 8-bit text: UTF-8 after its mark, or without one when every byte reads as UTF-8, else the ANSI code
    // page. The whole file is judged: a last letter of the code page that looks like the start of a UTF-8 sequence
    // the file's end cuts ("caf" E9), or an overlong or surrogate form, is no UTF-8, and reading it so would lose it.
    // A UTF-8 file cut short inside its last letter stays UTF-8 when the rest holds a letter outside ASCII: only the
    // cut letter is lost (it reads as U+FFFD), where the code page would garble every letter ("Straße" as "StraÃŸ").
    const size_t skip = bom == BomUtf8 ? 3 : 0;
    const char* from = bytes + skip;
    const size_t n = size_t(size) - skip;
    try {
        text.Fill(int(n), 0);
    } catch (const std::bad_alloc&) {
        text.Empty();
        errno = why = ENOMEM;
        return 0;
    }
    char16_t* out = n ? &text.GetAt(0) : nullptr;
    size_t invalid = 0;
    size_t units = Utf8ToUtf16(from, n, out, bom == BomUtf8 ? nullptr : &invalid);
    if (invalid != 0) {
        const size_t cut = Utf8CutTail(from, n);
        if (!(cut != 0 && invalid == cut && HasHighByte(int64_t(n - cut), from)))
            units = Cp1252ToUtf16(from, n, out);
    }
    text.Truncate(int(units));
    return 1;
}

int ReadFilterLines(const CStrW& path, CItemList& lines, int* error) {
    lines.Reset();
    CStrW text;
    return LoadFilterText(path, text, error) ? SplitTextLines(lines, text) : 0;
}

namespace {

// "The filter "<name>" could not <what>: <reason>." and the file on the line below.
CStrW FilterFailureText(const CStrW& path, const char16_t* what, int error) {
    CStrW message;
    message.Format(u"The filter \"%s\" could not %s: ", FilterNameFromPath(ShownPath(path)).GetBuffer(), what);
    if (error == CMappedFile::kChanged) {
        message.Append(u"another program changed it while it was read.");
    } else {
        const std::string reason = std::strerror(error);
        message.Append(CStrW{CStrA(reason.c_str())}).Append(u".");
    }
    message.Append(u"\n").Append(ShownPath(path));
    return message;
}

} // namespace

CStrW FilterReadFailureText(const CStrW& path, int error) { return FilterFailureText(path, u"be read", error); }

int SaveFilterText(const CStrW& path, const CStrW& text, int* error) {
    CStrW out;
    const char16_t* p = text.GetBuffer();
    const int n = text.GetLength();
    for (int k = 0; k < n; ++k) {
        if (p[k] == u'\r' || p[k] == u'\n') {
            if (p[k] == u'\r' && k + 1 < n && p[k + 1] == u'\n')
                ++k;
            out.Append(u"\r\n");
        } else {
            out.Append(p[k]);
        }
    }
    errno = 0;
    if (SaveTextFileW(path.GetBuffer(), out))
        return 1;
    if (error)
        *error = errno != 0 ? errno : EIO;
    return 0;
}

CStrW FilterSaveFailureText(const CStrW& path, int error) { return FilterFailureText(path, u"be saved", error); }
