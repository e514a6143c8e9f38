#include "editor/core/open_recode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

#include "editor/core/prompts.h"
#include "text/encoding.h"
#include "text/filereader.h"
#include "text/files.h"
#include "text/mappedfile.h"
#include "tools/recode.h"

namespace {

std::string Reason(const char* what, int error) {
    std::string r = what;
    if (error != 0) {
        r += ": ";
        r += std::strerror(error);
    }
    return r;
}

constexpr int kBackupNames = 1000;

// The file that path names: the one a symbolic link at path leads to (through a chain of links, relative ones
// from their own folders), since that file is the one the recoding replaces. Its backup stands beside it, so the
// backup and the recoded file share its folder and file system wherever the link lies. path itself when it is no
// link or its links lead nowhere.
std::string LinkedFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

// The k-th backup name of path (k from 1): "<path>.bak", then "<path>.2.bak" and so on.
std::string BackupName(const std::string& path, int k) {
    return k == 1 ? path + ".bak" : path + "." + std::to_string(k) + ".bak";
}

FileIdentity IdentityOf(const struct stat& st) {
    return FileIdentity{uint64_t(st.st_dev),        uint64_t(st.st_ino),         int64_t(st.st_size),
                        int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec), int64_t(st.st_ctim.tv_sec),
                        int64_t(st.st_ctim.tv_nsec)};
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) { return a.device == b.device && a.inode == b.inode; }

// Removes the name, which this program made, only while it still leads to the file it was made for (made):
// another program's file given that name meanwhile stays. errno is kept.
void RemoveOwnName(const std::string& name, const FileIdentity& made) {
    const int saved = errno;
    FileIdentity now;
    if (ReadFileIdentity(name, now) && now == made)
        ::unlink(name.c_str());
    errno = saved;
}

// Gives the original file (the file path leads to, which must still be the file seen before it was recoded) a
// second name for the backup without replacing any file, the first free backup name. A hard link keeps the
// original's bytes, times and mode; where the file system has no links, an exclusive copy keeping the times is
// made instead. Empty when no backup could be made: error tells why, or changed that path no longer leads to the
// file seen (another program replaced or wrote it). made is the backup as it was made.
std::string MakeBackup(const std::string& path, const FileIdentity& seen, FileIdentity& made, int& error,
                       bool& changed) {
    for (int k = 1; k < kBackupNames; ++k) {
        std::string backup = BackupName(path, k);
        if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            // The link is made by name: it must be a name of the file that was recoded.
            const bool found = ReadFileIdentity(backup, made);
            if (found && SameFile(made, seen))
                return backup;
            if (found)
                RemoveOwnName(backup, made);
            changed = true;
            return {};
        }
        if (errno == EEXIST)
            continue;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV) {
            error = errno;
            return {};
        }
        // No hard links here: copy, after making sure the name is free.
        if (FileExistsA(backup.c_str()) || ::access(backup.c_str(), F_OK) == 0)
            continue;
        if (!CopyFileKeepTimesA(path.c_str(), backup.c_str())) {
            error = errno;
            return {};
        }
        FileIdentity now;
        if (!ReadFileIdentity(backup, made) || !ReadFileIdentity(path, now) || !(now == seen)) {
            RemoveOwnName(backup, made);
            changed = true;
            return {};
        }
        return backup;
    }
    error = EEXIST;
    return {};
}

// Why a step that an exception ended failed, for the user.
std::string EndedReason(const std::exception_ptr& ended) {
    try {
        std::rethrow_exception(ended);
    } catch (const std::exception& e) {
        return std::string("The recoding was ended by an error (") + e.what() + ")";
    } catch (...) {
    }
    return "The recoding was ended by an error";
}

CStrW NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return PathFromNameBytes(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

bool ReadFileIdentity(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    identity = IdentityOf(st);
    return true;
}

CStrW OpenRecodeBackupPath(const CStrW& path) {
    const std::string native = LinkedFile(NameBytesFromPath(path));
    struct stat st {};
    for (int k = 1; k < kBackupNames; ++k) {
        const std::string backup = BackupName(native, k);
        if (::lstat(backup.c_str(), &st) != 0 && errno == ENOENT)
            return PathFromNameBytes(backup);
    }
    return PathFromNameBytes(BackupName(native, 1));
}

CStrW OpenRecodeQuestion(const CStrW& path) {
    CStrW question(u"The file is UTF-8 encoded. Before opening in the Quillon, it is necessary to recode it to "
                   u"UTF-16 (Unicode Little Endian).\nWould you like to recode the file ");
    const std::string native = NameBytesFromPath(path);
    const std::string target = LinkedFile(native);
    const std::string backup = NameBytesFromPath(OpenRecodeBackupPath(path));
    if (backup == BackupName(native, 1)) {
        question.Append(u"(.bak UTF-8 copy will be created)?");
        return question;
    }
    // The copy goes elsewhere than "<path>.bak": beside the file a link leads to (named in full, as it may be in
    // any folder), or under another name when the usual one is taken.
    const CStrW shown = target == native ? NameOf(backup) : PathFromNameBytes(backup);
    if (backup == BackupName(target, 1))
        question.Append(CStrW().Format(u"(its UTF-8 copy will be kept as %s)?", shown.GetBuffer()));
    else
        question.Append(CStrW().Format(u"(its UTF-8 copy will be kept as %s, as %s already exists)?",
                                       shown.GetBuffer(), NameOf(BackupName(target, 1)).GetBuffer()));
    return question;
}

namespace {

// Where Utf8TextEnd's chunk steps stand: the text's end, when a step found a zero byte; else the start of the last
// chunk, from which the first zero byte ends the text.
struct TextEndSteps {
    bool found = false;
    uint64_t at = 0;
};

// Utf8TextEnd's walk over the chunk steps of a text of size bytes, byteAt(i) giving the byte at i (or -1 when it
// cannot be read: false then).
template <class ByteAt> bool WalkTextEndSteps(uint64_t size, uint64_t chunk, ByteAt&& byteAt, TextEndSteps& steps) {
    uint64_t start = 0;
    while (start + chunk < size) {
        uint64_t i = start + chunk;
        int b = 0;
        while (i < size && (b = byteAt(i)) >= 0x80)
            ++i;
        if (b < 0)
            return false;
        if (i == size)
            break; // the rest is the last chunk
        if (b == 0) {
            steps = {true, i};
            return true;
        }
        start = i + 1;
    }
    steps = {false, start};
    return true;
}

} // namespace

uint64_t Utf8TextEnd(const unsigned char* bytes, uint64_t size, uint64_t chunk) {
    TextEndSteps steps;
    WalkTextEndSteps(size, chunk, [&](uint64_t i) { return int(bytes[i]); }, steps);
    if (steps.found)
        return steps.at;
    const void* zero = std::memchr(bytes + steps.at, 0, size_t(size - steps.at));
    return zero ? uint64_t(static_cast<const unsigned char*>(zero) - bytes) : size;
}

bool FileIsAscii(const CStrW& path, int* readError) {
    if (readError)
        *readError = 0;
    CFileReader file;
    if (!file.Open(NameBytesFromPath(path).c_str()) || file.GetSize() == 0 || file.GetSize() >= CMappedFile::kMaxMappedBytes) {
        if (readError)
            *readError = file.Error();
        return false;
    }
    bool ascii = true;
    const bool read = file.ForEachPiece(0, file.GetSize(), [&](const unsigned char* bytes, size_t size, uint64_t) {
        // The bytes of a block are or-ed together without a branch, so the loop runs on vector registers.
        constexpr size_t kBlock = 4096;
        for (size_t at = 0; at < size && ascii; at += kBlock) {
            const size_t n = std::min(kBlock, size - at);
            unsigned char any = 0;
            for (size_t i = 0; i < n; ++i)
                any |= bytes[at + i];
            ascii = (any & 0x80) == 0;
        }
        return ascii;
    });
    if (!read && readError)
        *readError = file.Error();
    return read && ascii;
}

namespace {

// Runs step, keeping what ends it: memory that ran out (noMemory) or any other exception (ended).
template <class Step> void RunKeepingFailure(Step&& step, bool& noMemory, std::exception_ptr& ended) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        noMemory = true;
    } catch (const std::length_error&) {
        noMemory = true;
    } catch (...) {
        ended = std::current_exception();
    }
}

// The result of a recoding that an exception ended, once what it made is undone: the gauge goes (a gauge that fails
// again is left to the caller, which ends the open's progress) and the reason names what ended it; where even that
// text cannot be had, the recoding ended for memory.
void SayEnded(OpenRecodeResult& result, Progress* progress, bool noMemory, const std::exception_ptr& ended) {
    if (progress) {
        try {
            RunCatchingNoMemory([&] { progress->SetPercent(0); });
        } catch (...) {
        }
    }
    result.noMemory = noMemory || !RunCatchingNoMemory([&] { result.reason = EndedReason(ended); });
}

OpenRecodeResult Recode(const CStrW& path, Progress* progress) {
    OpenRecodeResult result;
    // Read, replaced and backed up by the name of the file a link leads to, so that the link stays a link and the
    // backup stands beside the file, where putting it back is a rename in one folder.
    const std::string native = LinkedFile(NameBytesFromPath(path));
    // The file as it is before it is read: the recoded file takes its place only while it is still this file.
    FileIdentity seen;
    if (!ReadFileIdentity(native, seen)) {
        result.reason = Reason("The file cannot be read", errno);
        return result;
    }
    // The text is read into memory of this program's own, a piece at a time: a file that another program cuts short
    // meanwhile ends early, where the pages of a mapping would fault.
    CFileReader source;
    if (!source.Open(native.c_str())) {
        result.reason = Reason("The file cannot be read", source.Error());
        return result;
    }
    const uint64_t size = source.GetSize();
    if (size == 0 || size >= CMappedFile::kMaxMappedBytes) {
        result.reason = "The file cannot be read";
        return result;
    }
    auto readFailure = [&] {
        if (progress)
            progress->SetPercent(0);
        result.reason = source.Error() == CFileReader::kChanged ? "Another program changed the file while it was recoded"
                                                                : Reason("The file cannot be read", source.Error());
        return result;
    };
    unsigned char head[4];
    const size_t headBytes = size_t(std::min<uint64_t>(size, sizeof head));
    if (!source.ReadAt(head, headBytes, 0))
        return readFailure();
    result.reason = ForeignMarkReason(head, headBytes, RecodeUtf8ToUtf16);
    if (!result.reason.empty())
        return result;
    if (progress)
        progress->SetPercent(1);
    // The chunk steps read a byte or a few at each step; the first zero byte of the last chunk is looked for as the
    // text is decoded. Until one is found the text ends with the file.
    TextEndSteps steps;
    {
        unsigned char window[4096];
        uint64_t windowAt = 0, windowBytes = 0;
        auto byteAt = [&](uint64_t i) {
            if (i < windowAt || i >= windowAt + windowBytes) {
                windowBytes = std::min<uint64_t>(sizeof window, size - i);
                if (!source.ReadAt(window, size_t(windowBytes), i)) {
                    windowBytes = 0;
                    return -1;
                }
                windowAt = i;
            }
            return int(window[i - windowAt]);
        };
        if (!WalkTextEndSteps(size, kOpenRecodeChunk, byteAt, steps))
            return readFailure();
    }
    uint64_t end = steps.found ? steps.at : size;
    const uint64_t zeroFrom = steps.found ? size : steps.at; // the first zero byte from here on ends the text
    uint64_t pos = 0;

    // Each failure keeps its own error: the progress calls between it and the message may change errno.
    auto fail = [&](const char* what, int error) {
        if (error == ENOMEM)
            MemoryRanShort(); // before the gauge goes and the reason is made
        if (progress)
            progress->SetPercent(0);
        result.noMemory = error == ENOMEM;
        result.reason = Reason(what, error);
        return result;
    };
    // The recoded file replaces the original, which the owner of a read-only file has not allowed.
    if (::access(native.c_str(), W_OK) != 0 && errno == EACCES) {
        if (progress)
            progress->SetPercent(0);
        result.reason = "The file is read-only, so it cannot be replaced by its recoded form";
        return result;
    }
    CReplaceFileWriter out;
    if (!out.OpenA(native.c_str()))
        return fail("The recoded file cannot be created in the file's folder", errno);
    // UTF-16 text starts with its byte-order mark, which also stands for a UTF-8 one.
    static const unsigned char kMark[2] = {0xFF, 0xFE};
    int writeError = 0;
    bool written = out.Write(kMark, 2) != 0;
    if (!written)
        writeError = errno;
    if (end >= 3 && headBytes >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0)
        pos = 3;
    // Decoded in pieces cut where no character is split, so the result equals decoding the text whole. A piece is
    // small enough to take a few milliseconds: the gauge is told after each one. Its units are written before they
    // are read (the buffer is not cleared, which would fault in all of its pages before the first piece).
    constexpr size_t kPiece = size_t(1) << 20;
    const auto units = std::make_unique_for_overwrite<char16_t[]>(kPiece);
    const auto bytes = std::make_unique_for_overwrite<char[]>(kPiece);
    auto put = [&](const void* data, size_t n) {
        if (written && out.Write(data, n) == 0) {
            written = false;
            writeError = errno;
        }
    };
    auto decode = [&](const char* from, size_t count) {
        const size_t decoded = Utf8ToUtf16(from, count, units.get());
        put(units.get(), decoded * sizeof(char16_t));
    };
    bool first = true;
    while (written && pos < end) {
        size_t n = size_t(std::min<uint64_t>(kPiece, end - pos));
        if (!source.ReadAt(bytes.get(), n, pos))
            return readFailure(); // the writer's new file is dropped with it
        const char* piece = bytes.get();
        if (pos + n > zeroFrom) {
            const uint64_t from = std::max(pos, zeroFrom) - pos;
            if (const void* zero = std::memchr(piece + from, 0, size_t(n - from))) {
                n = size_t(static_cast<const char*>(zero) - piece);
                end = pos + n;
            }
        }
        if (pos + n < end) {
            size_t cut = Utf8CompletePrefix(piece, n);
            if (cut > 0)
                n = cut;
        }
        // The XML declaration at the head of the text names the encoding the file now has.
        size_t begin = 0, valueEnd = 0;
        if (first && FindDeclaredEncoding(piece, n, begin, valueEnd)) {
            decode(piece, begin);
            put(u"UTF-16", 12);
            decode(piece + valueEnd, n - valueEnd);
        } else {
            decode(piece, n);
        }
        first = false;
        pos += n;
        // Every piece reports, also while the percentage stands: the window paints between pieces.
        if (progress)
            progress->SetPercent(std::max(1, int(pos * 100 / end)));
    }
    if (!written)
        return fail("The recoded file cannot be written", writeError); // the writer's new file is dropped with it

    // The backup and the new file's place wait for the disk: the full gauge stays while they do. The disk's work
    // comes first, so that the file is found unchanged just before the recoded file takes its place.
    int error = 0, commitError = 0;
    std::string backup;
    bool synced = false, committed = false, changed = false;
    FileIdentity made;
    auto work = [&] {
        if (!out.Sync()) {
            writeError = errno;
            return;
        }
        synced = true;
        FileIdentity now;
        if (!ReadFileIdentity(native, now) || !(now == seen)) {
            changed = true;
            return;
        }
        backup = MakeBackup(native, seen, made, error, changed);
        if (backup.empty())
            return;
        // Named before the recoded file takes the file's place, so that nothing after it can run out of memory;
        // where memory runs out before the file is in place, the backup goes again.
        try {
            result.backupPath = PathFromNameBytes(backup);
            committed = out.Commit() != 0;
        } catch (...) {
            RemoveOwnName(backup, made); // the original still holds its own name
            throw;
        }
        commitError = errno;
        if (committed)
            ReadFileIdentity(native, result.recoded); // left unknown when not found: then never taken for it
    };
    // Memory that runs out, in the work or in a report of the gauge while the work goes on, or any other exception
    // that ends the step: the work has ended by then (RunReportingProgress waits for it). The gauge goes within the
    // step, while the recoded file in place can still give its place back.
    bool noMemory = false;
    std::exception_ptr ended;
    RunKeepingFailure(
        [&] {
            RunReportingProgress(progress, 100, work);
            if (progress && committed)
                progress->SetPercent(0);
        },
        noMemory, ended);
    if (noMemory)
        MemoryRanShort(); // the room is handed back before anything more is made
    source.Close();
    if (noMemory || ended) {
        // What the work did is undone as after any failure: a recoded file gives its place back to the original,
        // unless the original cannot take its name (then backupPath names the backup that holds it, and the file
        // stays as the recoding or another program left it).
        PutBack putBack = PutBack::Done;
        if (committed) {
            putBack = PutBack::Failed;
            int putBackError = 0;
            RunCatchingNoMemory(
                [&] { putBack = PutBackRecodedOriginal(path, result.backupPath, result.recoded, putBackError); });
        } else if (!backup.empty()) {
            RemoveOwnName(backup, made); // the original still holds its own name
        }
        if (putBack == PutBack::Done)
            result.backupPath.Empty();
        SayEnded(result, progress, noMemory, ended);
        return result;
    }
    if (!synced)
        return fail("The recoded file cannot be written", writeError);
    if (!committed && !backup.empty()) {
        result.backupPath.Empty();
        RemoveOwnName(backup, made); // the original still holds its own name
    }
    // Nothing is left to undo: a gauge that fails now leaves the file as it was.
    if (progress && !committed)
        progress->SetPercent(0);
    if (changed) {
        result.reason = "Another program changed the file while it was recoded";
        return result;
    }
    if (backup.empty()) {
        result.reason = Reason("The backup copy cannot be made", error);
        return result;
    }
    if (!committed) {
        result.reason = Reason("The recoded file cannot take the file's place", commitError);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

OpenRecodeResult RecodeUtf8ForOpen(const CStrW& path, Progress* progress) {
    // What an exception ends before the recoded file is made to take the file's place leaves the file as it was: the
    // new file goes with the writer.
    bool noMemory = false;
    std::exception_ptr ended;
    OpenRecodeResult result;
    RunKeepingFailure([&] { result = Recode(path, progress); }, noMemory, ended);
    if (!noMemory && !ended)
        return result;
    if (noMemory)
        MemoryRanShort();
    result = OpenRecodeResult();
    SayEnded(result, progress, noMemory, ended);
    return result;
}

PutBack PutBackRecodedOriginal(const CStrW& path, const CStrW& backup, const FileIdentity& recoded, int& error) {
    error = 0;
    // The recoding replaced the file a link at path leads to: that file is the one put back (a link that leads
    // nowhere now holds no recoded file).
    const std::string target = LinkedFile(NameBytesFromPath(path));
    const std::string original = NameBytesFromPath(backup);
    FileIdentity now;
    if (!ReadFileIdentity(target, now) || !(now == recoded))
        return PutBack::Changed;
    // The two names are swapped, so whatever stood at the path meanwhile is never lost: the file the swap took
    // away is the recoded one (then removed), or it is given its name back.
    if (::renameat2(AT_FDCWD, original.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        FileIdentity away;
        const bool ours = ReadFileIdentity(original, away) && SameFile(away, recoded) && away.size == recoded.size &&
                          away.mtimeSeconds == recoded.mtimeSeconds &&
                          away.mtimeNanoseconds == recoded.mtimeNanoseconds;
        if (ours) {
            ::unlink(original.c_str());
            return PutBack::Done;
        }
        if (::renameat2(AT_FDCWD, original.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
            return PutBack::Changed;
        error = errno;
        return PutBack::Failed;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        error = errno;
        return PutBack::Failed;
    }
    // A file system that cannot swap two names: the file was found unchanged just before.
    if (::rename(original.c_str(), target.c_str()) == 0)
        return PutBack::Done;
    error = errno;
    return PutBack::Failed;
}
