#include "tools/recode.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/memory_room.h"
#include "platform/replacefile.h"
#include "text/detect.h"
#include "text/encoding.h"
#include "text/files.h"

namespace {

std::string ErrorText(const std::string& what, const std::string& path, int err) {
    return what + " \"" + path + "\": " + std::strerror(err);
}

// Reads until n bytes came or the file ended; returns the count, or -1 on a read error.
long ReadFully(int fd, char* dst, long n) {
    long got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, dst + got, static_cast<size_t>(n - got));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        got += r;
    }
    return got;
}

// What stands at a path (links followed): its identity, size and times, or nothing.
struct TargetState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    static TargetState Of(const std::string& path) {
        TargetState t;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return t;
        t = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        return t;
    }
    bool operator==(const TargetState& o) const {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return exists == o.exists && (!exists || (device == o.device && inode == o.inode && size == o.size &&
                                                  same(modified, o.modified) && same(changed, o.changed)));
    }
};

// The output side: a new file in the target's folder, renamed over the target when complete, unless another
// program changed the target (or made one) since the output was opened: that program's file is not replaced. The
// first failure is kept for the message.
class AtomicOutput {
  public:
    explicit AtomicOutput(const std::string& target)
        : target_(target), before_(TargetState::Of(target)), file_(target), error_(errno) {
        file_.SetCommitCheck([this](const std::string&) { return TargetState::Of(target_) == before_; });
    }

    bool Open(std::string& reason) {
        if (file_.ok()) return true;
        reason = ErrorText("Cannot create a file in the folder of", target_, error_);
        return false;
    }

    void Write(const void* data, size_t n) {
        if (!failed_ && !file_.Write(data, n)) SetError(errno);
    }

    bool Commit(std::string& reason) {
        // The new file takes the mode of the file it replaces, or the usual mode of a new file.
        struct stat st;
        mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : platform::NewFileMode();
        if (!failed_ && !file_.Commit(mode)) SetError(errno);
        if (failed_ && error_ == ECANCELED)
            reason = "\"" + target_ + "\" was changed by another program while the recoded file was written: it is "
                     "left as that program wrote it.";
        else if (failed_)
            reason = ErrorText("Cannot write", target_, error_);
        return !failed_;
    }

  private:
    void SetError(int err) {
        if (!failed_) error_ = err;
        failed_ = true;
    }

    std::string target_;
    TargetState before_;
    platform::ReplacementFile file_;
    int error_;
    bool failed_ = false;
};

template <typename Unit> bool FindDeclaredEncodingT(const Unit* t, size_t n, size_t& begin, size_t& end) {
    auto isSpace = [](Unit c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    auto isLetter = [](Unit c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto startsAt = [t, n](size_t i, std::string_view s) {
        if (n - std::min(i, n) < s.size()) return false;
        for (size_t k = 0; k < s.size(); ++k)
            if (t[i + k] != Unit(s[k])) return false;
        return true;
    };
    auto skipSpaces = [&](size_t i) {
        while (i < n && isSpace(t[i])) ++i;
        return i;
    };
    if (!startsAt(0, "<?xml") || n <= 5 || !isSpace(t[5])) return false;
    bool found = false;
    size_t i = 5;
    for (;;) {
        const size_t spaced = i;
        i = skipSpaces(i);
        if (startsAt(i, "?>")) return found;
        if (i == spaced || i >= n) return false;
        const size_t name = i;
        while (i < n && isLetter(t[i])) ++i;
        const bool encoding = i - name == 8 && startsAt(name, "encoding");
        if (i == name) return false;
        i = skipSpaces(i);
        if (i >= n || t[i] != '=') return false;
        i = skipSpaces(i + 1);
        if (i >= n || (t[i] != '"' && t[i] != '\'')) return false;
        const Unit quote = t[i++];
        const size_t value = i;
        while (i < n && t[i] != quote) ++i;
        if (i >= n) return false;
        if (encoding && !found) {
            begin = value;
            end = i;
            found = true;
        }
        ++i;
    }
}

} // namespace

bool FindDeclaredEncoding(const char* t, size_t n, size_t& begin, size_t& end) {
    return FindDeclaredEncodingT(t, n, begin, end);
}
bool FindDeclaredEncoding(const char16_t* t, size_t n, size_t& begin, size_t& end) {
    return FindDeclaredEncodingT(t, n, begin, end);
}

namespace {

// Writes the stretch [0, n) of the text through put(from, to), which converts and writes a part of it. In the first
// chunk the value of a declared encoding is left out and name() writes the encoding written in its place; the cuts
// follow an ASCII quote, which ends any sequence.
template <typename Unit, typename Put, typename Name>
void PutNamingEncoding(const Unit* t, size_t n, bool first, const Put& put, const Name& name) {
    size_t begin = 0, end = 0;
    if (first && FindDeclaredEncoding(t, n, begin, end)) {
        put(0, begin);
        name();
        put(end, n);
    } else {
        put(0, n);
    }
}

RecodeResult RecodeFromUtf8(int in, AtomicOutput& out, const RecodeHooks& hooks, const std::string& source) {
    RecodeResult result{true, {}};
    char mark[3];
    long got = ReadFully(in, mark, 3);
    if (got < 0) return {false, ErrorText("Cannot read", source, errno)};
    if (!(got == 3 && std::memcmp(mark, "\xEF\xBB\xBF", 3) == 0) && ::lseek(in, 0, SEEK_SET) != 0)
        return {false, ErrorText("Cannot read", source, errno)};
    static const unsigned char kMark[2] = {0xFF, 0xFE};
    out.Write(kMark, 2);
    if (hooks.started) hooks.started();

    // One chunk of input behind at most 3 bytes carried from the last one; the decoded units of a chunk
    // never outnumber its bytes. Both buffers are reused for every chunk.
    std::vector<char> pending(RecodeChunk + 3);
    std::vector<char16_t> units(RecodeChunk + 3);
    // UTF-16 little-endian: the units as a little-endian host stores them.
    static_assert(std::endian::native == std::endian::little, "UTF-16LE output assumes a little-endian host");
    auto put = [&](size_t from, size_t to) {
        size_t invalid = 0;
        size_t count = Utf8ToUtf16(pending.data() + from, to - from, units.data(), &invalid);
        result.invalidBytes += invalid;
        out.Write(units.data(), count * 2);
    };
    size_t carried = 0;
    for (bool first = true;; first = false) {
        long n = ReadFully(in, pending.data() + carried, RecodeChunk);
        if (n < 0) return {false, ErrorText("Cannot read", source, errno)};
        size_t have = carried + static_cast<size_t>(n);
        bool last = n < RecodeChunk;
        size_t cut = last ? have : Utf8CompletePrefix(pending.data(), have);
        PutNamingEncoding(pending.data(), cut, first, put, [&] { out.Write(u"UTF-16", 12); });
        carried = have - cut;
        std::memmove(pending.data(), pending.data() + cut, carried);
        if (last) break;
    }
    return result;
}

RecodeResult RecodeFromUtf16(int in, AtomicOutput& out, const RecodeHooks& hooks, const std::string& source) {
    char16_t first = 0;
    long got = ReadFully(in, reinterpret_cast<char*>(&first), 2);
    if (got < 0) return {false, ErrorText("Cannot read", source, errno)};
    if (!(got == 2 && first == 0xFEFF) && ::lseek(in, 0, SEEK_SET) != 0)
        return {false, ErrorText("Cannot read", source, errno)};
    out.Write("\xEF\xBB\xBF", 3);
    if (hooks.started) hooks.started();

    // One chunk of units behind at most one high surrogate held back from the last one.
    std::vector<char16_t> units(RecodeChunk + 1);
    std::vector<char> bytes(3 * (RecodeChunk + 1));
    RecodeResult result{true, {}};
    auto put = [&](size_t from, size_t to) {
        size_t invalid = 0;
        size_t count = Utf16ToUtf8(units.data() + from, to - from, bytes.data(), &invalid);
        result.invalidUnits += invalid;
        out.Write(bytes.data(), count);
    };
    size_t held = 0;
    for (bool first = true;; first = false) {
        long n = ReadFully(in, reinterpret_cast<char*>(units.data() + held), 2L * RecodeChunk);
        if (n < 0) return {false, ErrorText("Cannot read", source, errno)};
        size_t have = held + static_cast<size_t>(n) / 2; // an odd last byte is dropped
        bool last = n < 2L * RecodeChunk;
        if (n % 2 != 0) result.droppedByte = true;
        // A high surrogate at the end of a full chunk waits for its partner in the next one.
        held = !last && have > 0 && units[have - 1] >= 0xD800 && units[have - 1] <= 0xDBFF ? 1 : 0;
        PutNamingEncoding(units.data(), have - held, first, put, [&] { out.Write("UTF-8", 5); });
        if (held) units[0] = units[have - 1];
        if (last) break;
    }
    return result;
}

std::string NotTheReadEncoding(const char* found, int direction) {
    return std::string("The file is ") + found + ", not " +
           (direction == RecodeUtf16ToUtf8 ? "UTF-16 little-endian" : "UTF-8") + ".";
}

} // namespace

std::string ForeignMarkReason(const unsigned char* head, size_t n, int direction) {
    auto startsWith = [&](std::string_view mark) {
        return n >= mark.size() && std::memcmp(head, mark.data(), mark.size()) == 0;
    };
    const bool readsUtf8 = direction != RecodeUtf16ToUtf8;
    const char* found = nullptr;
    if (startsWith(std::string_view("\xFF\xFE\0\0", 4)))
        found = "UTF-32 little-endian";
    else if (startsWith(std::string_view("\0\0\xFE\xFF", 4)))
        found = "UTF-32 big-endian";
    else if (startsWith("\xFE\xFF"))
        found = "UTF-16 big-endian";
    else if (readsUtf8 && startsWith("\xFF\xFE"))
        found = "UTF-16 little-endian";
    else if (!readsUtf8 && startsWith("\xEF\xBB\xBF"))
        found = "UTF-8";
    return found ? NotTheReadEncoding(found, direction) : std::string();
}

std::string ForeignEncodingReason(const unsigned char* head, size_t n, int direction) {
    std::string reason = ForeignMarkReason(head, n, direction);
    if (!reason.empty()) return reason;
    int order = 0;
    const int kind = DetectTextEncoding(order, head, static_cast<int64_t>(n));
    // XML text holds no U+0000: its UTF-8 form has no zero byte, and the ASCII markup of its UTF-16 and UTF-32 forms
    // has one in every character. That keeps a byte-frequency guess of the classification from refusing a valid file.
    const bool zero = HasZeroByte(static_cast<int64_t>(n), head) != 0;
    const char* found = nullptr;
    if (direction == RecodeUtf16ToUtf8) {
        // Plain ASCII, which the classification calls 8-bit, is UTF-8 as well.
        const bool ascii = kind == EncodingAnsi && !HasHighByte(static_cast<int64_t>(n), head);
        if (!zero && (kind == EncodingUtf8 || ascii))
            found = "UTF-8";
    } else if (zero && kind == EncodingUtf16) {
        found = order == ByteOrderBE ? "UTF-16 big-endian" : "UTF-16 little-endian";
    }
    if (zero && kind == EncodingUtf32)
        found = order == ByteOrderBE ? "UTF-32 big-endian" : "UTF-32 little-endian";
    return found ? NotTheReadEncoding(found, direction) : std::string();
}

std::string InvalidBytesNote(uint64_t invalidBytes) {
    if (invalidBytes == 0) return {};
    if (invalidBytes == 1) return "1 byte that is not valid UTF-8 was replaced by the character U+FFFD.";
    return std::to_string(invalidBytes) + " bytes that are not valid UTF-8 were replaced by the character U+FFFD.";
}

std::string InvalidUnitsNote(uint64_t invalidUnits, bool droppedByte) {
    std::string note;
    if (invalidUnits == 1)
        note = "1 unit that is not valid UTF-16 (a surrogate without its partner) was replaced by the character U+FFFD.";
    else if (invalidUnits > 1)
        note = std::to_string(invalidUnits) +
               " units that are not valid UTF-16 (surrogates without their partners) were replaced by the character "
               "U+FFFD.";
    if (droppedByte)
        note += std::string(note.empty() ? "" : "\n") +
                "The file ends in the middle of a UTF-16 unit: its last byte was left out.";
    return note;
}

std::string RecodeNote(const RecodeResult& result) {
    const std::string bytes = InvalidBytesNote(result.invalidBytes);
    const std::string units = InvalidUnitsNote(result.invalidUnits, result.droppedByte);
    return bytes.empty() || units.empty() ? bytes + units : bytes + "\n" + units;
}

int ReadBytesAppend(CStrA& text, int fd, int n) {
    if (n <= 0) return 0;
    std::unique_ptr<char[]> buf(new char[static_cast<size_t>(n)]);
    long got = ReadFully(fd, buf.get(), n);
    if (got <= 0) return 0;
    text.Append(CStrA(buf.get(), 0, static_cast<int>(got)));
    return static_cast<int>(got);
}

int ReadWideAppend(CStrW& text, int fd, int n) {
    if (n <= 0) return 0;
    std::unique_ptr<char16_t[]> buf(new char16_t[static_cast<size_t>(n)]);
    long got = ReadFully(fd, reinterpret_cast<char*>(buf.get()), static_cast<long>(n) * 2);
    long units = got / 2; // an odd last byte is dropped
    if (units <= 0) return 0;
    text.Append(CStrW(buf.get(), 0, static_cast<int>(units)));
    return static_cast<int>(units);
}

int IsValidUtf8Run(const char* bytes, size_t length) {
    int expect = 0;
    for (size_t i = 0; i < length; ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (expect > 0) {
            if ((b & 0xC0) != 0x80) return 0;
            --expect;
        } else if (b < 0x80) {
        } else if (b >= 0xC0 && b <= 0xDF) {
            expect = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            expect = 2;
        } else if (b >= 0xF0 && b <= 0xF7) {
            expect = 3;
        } else {
            return 0;
        }
    }
    return expect == 0 ? 1 : 0;
}

size_t Utf8CompletePrefix(const char* bytes, size_t length) {
    // Look back over at most 3 bytes for the lead byte of a sequence that the end cuts short. Any byte
    // that is not a continuation byte starts a new sequence for the decoder, so cutting before it never
    // changes the decoded result.
    size_t back = length < 3 ? length : 3;
    for (size_t k = 1; k <= back; ++k) {
        auto b = static_cast<unsigned char>(bytes[length - k]);
        if ((b & 0xC0) == 0x80) continue; // continuation byte: keep looking
        size_t need = b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC0 && b <= 0xDF ? 2 : 1;
        return need > k ? length - k : length;
    }
    return length;
}

namespace {

RecodeResult RecodeOrThrow(const std::string& source, const std::string& target, int direction,
                           const RecodeHooks& hooks) {
    if (source.empty()) return {false, "No source file is named."};
    if (target.empty()) return {false, "No target file is named."};
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return {false, ErrorText("Cannot open", source, errno)};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    struct stat src, tgt;
    if (::fstat(in, &src) != 0) return {false, ErrorText("Cannot open", source, errno)};
    if (S_ISDIR(src.st_mode)) return {false, ErrorText("Cannot read", source, EISDIR)};
    if (!S_ISREG(src.st_mode)) return {false, "\"" + source + "\" is not a file."};
    if (IsSameFileA(source.c_str(), target.c_str()))
        return {false, "The source and the target are the same file."};
    if (::stat(target.c_str(), &tgt) == 0) {
        // The source as opened, too: a name moved onto it since the names were compared is still refused.
        if (tgt.st_dev == src.st_dev && tgt.st_ino == src.st_ino)
            return {false, "The source and the target are the same file."};
        if (S_ISDIR(tgt.st_mode)) return {false, ErrorText("Cannot write", target, EISDIR)};
        if (!S_ISREG(tgt.st_mode)) return {false, "\"" + target + "\" is not a file."};
        // A file the user may not write is not replaced, although the folder would let the rename do it.
        if (!platform::MayReplace(target)) return {false, ErrorText("Cannot write", target, errno)};
    } else if (errno != ENOENT) {
        // The system's own refusal of the name (a file where a folder is wanted, a loop of links, a folder that may
        // not be searched), which writing the target would meet as well.
        return {false, ErrorText("Cannot write", target, errno)};
    } else if (target.back() == '/') {
        // A name ending in "/" names a folder, and the system makes no file by it.
        return {false, ErrorText("Cannot write", target, EISDIR)};
    }
    std::vector<unsigned char> head(RecodeDetectHead);
    ssize_t headBytes = ::pread(in, head.data(), head.size(), 0);
    if (headBytes < 0) return {false, ErrorText("Cannot read", source, errno)};
    std::string foreign = ForeignEncodingReason(head.data(), static_cast<size_t>(headBytes), direction);
    if (!foreign.empty()) return {false, foreign};

    AtomicOutput out(target);
    RecodeResult result;
    if (!out.Open(result.reason)) return result;
    result = direction == RecodeUtf16ToUtf8 ? RecodeFromUtf16(in, out, hooks, source)
                                            : RecodeFromUtf8(in, out, hooks, source);
    if (!result.ok) return result;
    // What was read of a source that another program wrote or cut short meanwhile is neither its old text nor its
    // new one: the target is left as it was.
    struct stat now;
    if (::fstat(in, &now) != 0 || now.st_size != src.st_size || now.st_mtim.tv_sec != src.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != src.st_mtim.tv_nsec || now.st_ctim.tv_sec != src.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != src.st_ctim.tv_nsec)
        return {false, "\"" + source + "\" was changed by another program while it was recoded."};
    if (!out.Commit(result.reason)) return {false, result.reason};
    return result;
}

} // namespace

RecodeResult RecodeFile(const std::string& source, const std::string& target, int direction,
                        const RecodeHooks& hooks) {
    // Memory that cannot be had at any point before the new file takes the target's name leaves the target as it
    // was (the new file goes with the output). The room kept aside is handed back before the message is made.
    RecodeResult result;
    if (!RunCatchingNoMemory([&] { result = RecodeOrThrow(source, target, direction, hooks); }))
        result = {false, "Not enough memory to recode \"" + source + "\"."};
    // Outside the net: the target is in place, and nothing the caller does now can make the recoding a failure.
    else if (result.ok && hooks.finished)
        hooks.finished();
    return result;
}
