#include "editor/core/open_recode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "text/encoding.h"
#include "text/files.h"
#include "text/mappedfile.h"
#include "tools/recode.h"

namespace {

std::string Utf8(const CStrW& s) {
    CStrA a = s.ToUtf8();
    return std::string(a.GetBuffer(), size_t(a.GetLength()));
}

CStrW Wide(const std::string& s) { return CStrW{CStrA(s.c_str())}; }

std::string Reason(const char* what, int error) {
    std::string r = what;
    if (error != 0) {
        r += ": ";
        r += std::strerror(error);
    }
    return r;
}

constexpr int kBackupNames = 1000;

// The k-th backup name of path (k from 1): "<path>.bak", then "<path>.2.bak" and so on.
std::string BackupName(const std::string& path, int k) {
    return k == 1 ? path + ".bak" : path + "." + std::to_string(k) + ".bak";
}

// Gives the original file a second name for the backup without replacing any file, the first free backup name.
// A hard link keeps the original's bytes, times and mode; where the file system has no links, an exclusive copy
// keeping the times is made instead. Empty when no backup could be made.
std::string MakeBackup(const std::string& path, int& error) {
    for (int k = 1; k < kBackupNames; ++k) {
        std::string backup = BackupName(path, k);
        if (::link(path.c_str(), backup.c_str()) == 0)
            return backup;
        if (errno == EEXIST)
            continue;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV) {
            error = errno;
            return {};
        }
        // No hard links here: copy, after making sure the name is free.
        if (FileExistsA(backup.c_str()) || ::access(backup.c_str(), F_OK) == 0)
            continue;
        if (CopyFileKeepTimesA(path.c_str(), backup.c_str()))
            return backup;
        error = errno;
        return {};
    }
    error = EEXIST;
    return {};
}

CStrW NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return Wide(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

CStrW OpenRecodeBackupPath(const CStrW& path) {
    const std::string native = Utf8(path);
    struct stat st {};
    for (int k = 1; k < kBackupNames; ++k) {
        const std::string backup = BackupName(native, k);
        if (::lstat(backup.c_str(), &st) != 0 && errno == ENOENT)
            return Wide(backup);
    }
    return Wide(BackupName(native, 1));
}

CStrW OpenRecodeQuestion(const CStrW& path) {
    CStrW question(u"The file is UTF-8 encoded. Before opening in the Quillon, it is necessary to recode it to "
                   u"UTF-16 (Unicode Little Endian).\nWould you like to recode the file ");
    const std::string native = Utf8(path);
    const std::string backup = Utf8(OpenRecodeBackupPath(path));
    if (backup == BackupName(native, 1)) {
        question.Append(u"(.bak UTF-8 copy will be created)?");
    } else {
        // The usual name is taken: the user is told where the copy goes instead.
        question.Append(CStrW().Format(u"(its UTF-8 copy will be kept as %s, as %s already exists)?",
                                       NameOf(backup).GetBuffer(), NameOf(BackupName(native, 1)).GetBuffer()));
    }
    return question;
}

uint64_t Utf8TextEnd(const unsigned char* bytes, uint64_t size, uint64_t chunk) {
    uint64_t start = 0;
    while (start + chunk < size) {
        uint64_t i = start + chunk;
        while (i < size && bytes[i] >= 0x80)
            ++i;
        if (i == size)
            break; // the rest is the last chunk
        if (bytes[i] == 0)
            return i;
        start = i + 1;
    }
    const void* zero = std::memchr(bytes + start, 0, size_t(size - start));
    return zero ? uint64_t(static_cast<const unsigned char*>(zero) - bytes) : size;
}

bool FileIsAscii(const CStrW& path) {
    CMappedFile file;
    const auto* bytes = static_cast<const unsigned char*>(file.OpenW(path.GetBuffer()));
    if (!bytes)
        return false;
    const uint64_t size = file.GetSize();
    // The bytes of a block are or-ed together without a branch, so the loop runs on vector registers.
    constexpr uint64_t kBlock = 4096;
    for (uint64_t at = 0; at < size; at += kBlock) {
        const uint64_t n = std::min(kBlock, size - at);
        unsigned char any = 0;
        for (uint64_t i = 0; i < n; ++i)
            any |= bytes[at + i];
        if (any & 0x80)
            return false;
    }
    return true;
}

OpenRecodeResult RecodeUtf8ForOpen(const CStrW& path, Progress* progress) {
    OpenRecodeResult result;
    const std::string native = Utf8(path);
    CMappedFile source;
    const auto* bytes = static_cast<const unsigned char*>(source.OpenA(native.c_str()));
    if (!bytes) {
        result.reason = Reason("The file cannot be read", errno);
        return result;
    }
    result.reason = ForeignMarkReason(bytes, source.GetSize(), RecodeUtf8ToUtf16);
    if (!result.reason.empty())
        return result;
    // The whole text is looked at for a zero byte: the recoding's gauge shows from its start.
    uint64_t end = 0;
    RunReportingProgress(progress, 1, [&] { end = Utf8TextEnd(bytes, source.GetSize()); });
    uint64_t pos = 0;

    // The recoded file replaces the original, which the owner of a read-only file has not allowed.
    if (::access(native.c_str(), W_OK) != 0 && errno == EACCES) {
        result.reason = "The file is read-only, so it cannot be replaced by its recoded form";
        if (progress)
            progress->SetPercent(0);
        return result;
    }
    CReplaceFileWriter out;
    if (!out.OpenA(native.c_str())) {
        result.reason = Reason("The recoded file cannot be created in the file's folder", errno);
        if (progress)
            progress->SetPercent(0);
        return result;
    }
    bool written = true;
    if (end >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        static const unsigned char kMark[2] = {0xFF, 0xFE};
        written = out.Write(kMark, 2) != 0;
        pos = 3;
    }
    // Decoded in pieces cut where no character is split, so the result equals decoding the text whole. A piece is
    // small enough to take a few milliseconds: the gauge is told after each one. Its units are written before they
    // are read (the buffer is not cleared, which would fault in all of its pages before the first piece).
    constexpr size_t kPiece = size_t(1) << 20;
    const auto units = std::make_unique_for_overwrite<char16_t[]>(kPiece);
    auto decode = [&](const char* from, size_t count) {
        const size_t decoded = Utf8ToUtf16(from, count, units.get());
        return out.Write(units.get(), decoded * sizeof(char16_t)) != 0;
    };
    bool first = true;
    while (written && pos < end) {
        size_t n = size_t(std::min<uint64_t>(kPiece, end - pos));
        if (pos + n < end) {
            size_t cut = Utf8CompletePrefix(reinterpret_cast<const char*>(bytes + pos), n);
            if (cut > 0)
                n = cut;
        }
        const char* piece = reinterpret_cast<const char*>(bytes + pos);
        // The XML declaration at the head of the text names the encoding the file now has.
        size_t begin = 0, valueEnd = 0;
        if (first && FindDeclaredEncoding(piece, n, begin, valueEnd)) {
            written = decode(piece, begin) && out.Write(u"UTF-16", 12) != 0 && decode(piece + valueEnd, n - valueEnd);
        } else {
            written = decode(piece, n);
        }
        first = false;
        pos += n;
        // Every piece reports, also while the percentage stands: the window paints between pieces.
        if (progress)
            progress->SetPercent(std::max(1, int(pos * 100 / end)));
    }
    if (!written) {
        if (progress)
            progress->SetPercent(0);
        result.reason = Reason("The recoded file cannot be written", errno);
        return result; // the writer's new file is dropped with it
    }
    source.Close();

    // The backup and the new file's place wait for the disk: the full gauge stays while they do.
    int error = 0, commitError = 0;
    std::string backup;
    bool committed = false;
    RunReportingProgress(progress, 100, [&] {
        backup = MakeBackup(native, error);
        if (backup.empty())
            return;
        committed = out.Commit() != 0;
        commitError = errno;
    });
    if (progress)
        progress->SetPercent(0);
    if (backup.empty()) {
        result.reason = Reason("The backup copy cannot be made", error);
        return result;
    }
    if (!committed) {
        ::unlink(backup.c_str()); // the original still holds its own name
        result.reason = Reason("The recoded file cannot take the file's place", commitError);
        return result;
    }
    result.ok = true;
    result.backupPath = Wide(backup);
    return result;
}
