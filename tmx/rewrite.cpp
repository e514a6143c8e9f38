// The open-time rewrite into the loader's line layout, in one streaming pass, and the language scan.
//
// Outside segment content the layout is defined as six passes over the UTF-16 text, each a small state machine:
//   1. spaces and tabs at the start of every line but the first are dropped;
//   2. CR and LF become spaces (the text is now one line);
//   3. every run of spaces becomes one space;
//   4. '>' + one space + '<' becomes '>' B '<' (B is the inserted break);
//   5. "><" becomes '>' B '<';
//   6. everything between "<seg>" and "</seg>" is joined onto one line (CR and LF dropped).
// Segment content (after a "<seg>" start tag up to its "</seg>") is the user's text and is kept as it stands,
// except that each line break in it (CR LF, CR or LF) becomes the reference "&#10;", which reads back as the same
// line break and keeps the segment on one line. Passes 1 to 5 look at no unit ahead, so they run chained, unit by
// unit, over the text outside segment content; the chain leaves segment content alone, so pass 6 has no break to
// drop there. Finding "<seg>" and "</seg>" needs five units of look-ahead: an undecided tail of a block is carried
// into the next one.
#include "tmx/rewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/replacefile.h"
#include "text/detect.h"
#include "text/files.h"
#include "text/fingerprint.h"
#include "text/lineend.h"
#include "text/mappedfile.h"
#include "text/textutil.h"
#include "tmx/unitscan.h"

namespace {

// Positions in the model are 32-bit unit indexes: a file must stay below 2^31 units.
constexpr uint64_t kMaxUnits = uint64_t(1) << 31;
constexpr size_t kBlockUnits = size_t(1) << 18;

// Reads n bytes unless the file ends first; the number read, or -1 on an error.
ssize_t ReadFull(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += size_t(r);
    }
    return ssize_t(done);
}

// Passes 1 to 5, chained: units go in one by one, the pass-5 output is appended at out.
class CLayoutChain {
  public:
    explicit CLayoutChain(bool crlf) : breakLen_(crlf ? 2 : 1) {
        break_[0] = crlf ? u'\r' : u'\n';
        break_[1] = u'\n';
    }

    // Runs n units through the chain, appending at out (room for 3 units per input unit); returns the new end.
    char16_t* Run(const char16_t* in, size_t n, char16_t* out) {
        out_ = out;
        size_t i = 0;
        while (i < n) {
            if (Neutral()) {
                // In the neutral state every unit but space, CR, LF and '>' passes all five passes unchanged and
                // leaves the state neutral; so does a space followed by such a unit.
                char16_t* o = out_;
#if defined(__SSE2__)
                // Eight units at a time while none is CR, LF or '>' and no space is followed by a space, CR, LF
                // or '>' (the unit after the eight is looked at too).
                const __m128i cr = _mm_set1_epi16('\r'), lf = _mm_set1_epi16('\n'), gt = _mm_set1_epi16('>'),
                              sp = _mm_set1_epi16(' ');
                while (i + 9 <= n) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
                    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 1));
                    const __m128i stopV =
                        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)), _mm_cmpeq_epi16(v, gt));
                    const __m128i stopW = _mm_or_si128(
                        _mm_or_si128(_mm_cmpeq_epi16(w, cr), _mm_cmpeq_epi16(w, lf)),
                        _mm_or_si128(_mm_cmpeq_epi16(w, gt), _mm_cmpeq_epi16(w, sp)));
                    const __m128i bad = _mm_or_si128(stopV, _mm_and_si128(_mm_cmpeq_epi16(v, sp), stopW));
                    if (_mm_movemask_epi8(bad))
                        break;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
                    o += 8;
                    i += 8;
                }
#endif
                while (i < n) {
                    const char16_t c = in[i];
                    if (PassesThrough(c)) {
                        *o++ = c;
                        ++i;
                    } else if (c == u' ' && i + 1 < n && PassesThrough(in[i + 1])) {
                        o[0] = u' ';
                        o[1] = in[i + 1];
                        o += 2;
                        i += 2;
                    } else {
                        break;
                    }
                }
                out_ = o;
                if (i >= n)
                    break;
            }
            Pass1(in[i++]);
        }
        return out_;
    }
    // End of the text: a space held by pass 4 is dropped.
    void Finish() { state4_ = 0; }
    // Segment content follows: what the passes still hold back (a space after '>', a break to put after '>') would
    // fall inside the segment, where pass 6 drops the break; the chain starts afresh after the content.
    void Reset() {
        lineStart1_ = false;
        inSpace3_ = false;
        state4_ = 0;
        afterGt5_ = false;
    }

  private:
    static bool PassesThrough(char16_t c) {
        constexpr uint64_t kStops = uint64_t(1) << ' ' | uint64_t(1) << '\r' | uint64_t(1) << '\n' |
                                    uint64_t(1) << '>';
        return c > u'>' || !((kStops >> c) & 1);
    }
    bool Neutral() const { return !lineStart1_ && !inSpace3_ && state4_ == 0 && !afterGt5_; }

    void Pass1(char16_t c) {
        if (lineStart1_ && (c == u' ' || c == u'\t'))
            return;
        lineStart1_ = c == u'\n';
        Pass2(c);
    }
    // A CR becomes a space like an LF, so the lines of a CR-only file do not run together; next to the space
    // of an LF (CR LF, LF CR) it vanishes in pass 3 as a dropped CR would.
    void Pass2(char16_t c) { Pass3(c == u'\r' || c == u'\n' ? u' ' : c); }
    void Pass3(char16_t c) {
        if (c == u' ') {
            if (inSpace3_)
                return;
            inSpace3_ = true;
        } else {
            inSpace3_ = false;
        }
        Pass4(c);
    }
    void Pass4(char16_t c) {
        switch (state4_) {
        case 0:
            Pass5(c);
            if (c == u'>')
                state4_ = 1;
            return;
        case 1:
            if (c == u' ') {
                state4_ = 2; // the space is held
                return;
            }
            state4_ = 0;
            Pass5(c);
            return;
        default:
            state4_ = 0;
            if (c == u'<') {
                for (int k = 0; k < breakLen_; ++k)
                    Pass5(break_[k]);
            } else {
                Pass5(u' ');
            }
            Pass5(c);
            return;
        }
    }
    void Pass5(char16_t c) {
        if (afterGt5_) {
            afterGt5_ = false;
            if (c == u'<')
                for (int k = 0; k < breakLen_; ++k)
                    *out_++ = break_[k];
            *out_++ = c;
            return;
        }
        *out_++ = c;
        afterGt5_ = c == u'>';
    }

    char16_t break_[2];
    int breakLen_;
    bool lineStart1_ = false;
    bool inSpace3_ = false;
    int state4_ = 0;
    bool afterGt5_ = false;
    char16_t* out_ = nullptr;
};

// The whole rewrite over blocks of the input: the text outside segment content runs through the chain, segment
// content is copied with its line breaks written as "&#10;".
class CLayoutRewriter {
  public:
    explicit CLayoutRewriter(bool crlf) : chain_(crlf) {}

    // Processes s[0, len), appending at out (room for 5 units per input unit); returns how many units were
    // processed. The rest (at most five units starting with a '<' or a CR whose look-ahead is not complete) must
    // come again with the next block; with final set everything is processed.
    size_t Run(const char16_t* s, size_t len, bool final, char16_t*& out) {
        const char16_t* const end = s + len;
        const char16_t* p = s;
        char16_t* o = out;
        while (p < end) {
            if (!inside_) {
                // Through the chain up to and including the next "<seg>" that has a unit after it.
                const char16_t* q = p;
                bool wait = false;
                for (;; ++q) {
                    q = tmx_scan::FindUnit(q, end, u'<');
                    if (end - q <= 5) {
                        wait = q < end && !final;
                        q = wait ? q : end;
                        break;
                    }
                    if (q[1] == u's' && q[2] == u'e' && q[3] == u'g' && q[4] == u'>') {
                        q += 5;
                        inside_ = true;
                        break;
                    }
                }
                o = chain_.Run(p, size_t(q - p), o);
                p = q;
                if (inside_)
                    chain_.Reset();
                if (wait)
                    break;
                continue;
            }
            const char16_t* q = tmx_scan::FindAnyOf(p, end, u'<', u'\r', u'\n');
            std::memcpy(o, p, size_t(q - p) * sizeof(char16_t));
            o += q - p;
            p = q;
            if (p == end)
                break;
            if (*p == u'<') {
                // "</seg>" ends the content and goes through the chain; fewer than five units after the '<' at the
                // end of the text are no match.
                if (end - p <= 5 && !final)
                    break;
                if (end - p > 5 && p[1] == u'/' && p[2] == u's' && p[3] == u'e' && p[4] == u'g' && p[5] == u'>')
                    inside_ = false;
                else
                    *o++ = *p++;
                continue;
            }
            if (*p == u'\r') {
                if (p + 1 == end && !final)
                    break;
                if (p + 1 < end && p[1] == u'\n')
                    ++p;
            }
            ++p;
            std::memcpy(o, kLineBreakReference, sizeof kLineBreakReference);
            o += kLineBreakLength;
        }
        out = o;
        return size_t(p - s);
    }
    void Finish() { chain_.Finish(); }

  private:
    static constexpr char16_t kLineBreakReference[] = {u'&', u'#', u'1', u'0', u';'};
    static constexpr size_t kLineBreakLength = std::size(kLineBreakReference);

    CLayoutChain chain_;
    bool inside_ = false;
};

// The file that the rewrite replaces: the target of a symbolic link, so the link stays a link.
std::string ResolveTarget(const char* path) {
    struct stat lst {};
    if (::lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path, nullptr), &std::free);
        return real ? std::string(real.get()) : std::string();
    }
    return path;
}

class CFileDescriptor {
  public:
    explicit CFileDescriptor(int fd) : fd_(fd) {}
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    ~CFileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }

  private:
    int fd_;
};

enum class Pass { Failed, Done, OtherStyle };

// One rewrite of the open file in (of status st) over target: the inserted breaks CR LF when crlf, else LF. With
// scan, every unit read is fed to it, and the new file replaces target only when the style the scan found agrees
// with crlf (else OtherStyle). A file already in the layout is left as it is (its folder need not be writable): the
// new file is made only once the output differs from the file, and it starts with the part that came out unchanged.
Pass RewritePass(int in, const std::string& target, const struct stat& st, bool crlf, CLineEndScanW* scan,
                 const TmxProgress& progress) {
    const uint64_t totalUnits = uint64_t(st.st_size) / 2;
    const size_t block = size_t(std::min<uint64_t>(kBlockUnits, totalUnits));
    // A block behind the undecided tail of the last one (at most five units).
    constexpr size_t kMaxCarried = 5;
    std::vector<char16_t> input(block + kMaxCarried);
    // At most five output units per input unit (a line break in a segment becomes "&#10;").
    std::vector<char16_t> output(5 * input.size());
    CLayoutRewriter rewriter(crlf);

    std::optional<platform::ReplacementFile> replacement;
    std::vector<char16_t> original(output.size());
    auto startReplacement = [&](uint64_t sameUnits) {
        replacement.emplace(target);
        for (uint64_t at = 0; at < sameUnits && replacement->ok();) {
            const size_t n = size_t(std::min<uint64_t>(original.size(), sameUnits - at));
            if (::pread(in, original.data(), n * sizeof(char16_t), off_t(at * sizeof(char16_t))) !=
                    ssize_t(n * sizeof(char16_t)) ||
                !replacement->Write(original.data(), n * sizeof(char16_t)))
                return false;
            at += n;
        }
        return replacement->ok();
    };
    // Whether the n units at out are the file's units from unit `at` on.
    auto sameAsFile = [&](const char16_t* out, size_t n, uint64_t at) {
        if (at + n > totalUnits)
            return false;
        return ::pread(in, original.data(), n * sizeof(char16_t), off_t(at * sizeof(char16_t))) ==
                   ssize_t(n * sizeof(char16_t)) &&
               std::memcmp(original.data(), out, n * sizeof(char16_t)) == 0;
    };

    uint64_t readUnits = 0, written = 0;
    size_t carried = 0;
    while (readUnits < totalUnits) {
        const size_t n = size_t(std::min<uint64_t>(block, totalUnits - readUnits));
        char16_t* const fresh = input.data() + carried;
        if (ReadFull(in, fresh, n * sizeof(char16_t)) != ssize_t(n * sizeof(char16_t)))
            return Pass::Failed; // a read error, or the file shrank while it was read
        if (readUnits == 0) {
            // Only little-endian text is read: a big-endian mark, or units that look byte-swapped, refuse the file.
            if (fresh[0] == 0xFFFE || (fresh[0] != 0xFEFF && GuessBigEndianUnits(fresh, uint32_t(n))))
                return Pass::Failed;
        }
        if (scan)
            scan->Feed(fresh, int64_t(n));
        readUnits += n;
        if (progress)
            progress(int(readUnits * 1000 / totalUnits), 1000, 1);
        const bool final = readUnits == totalUnits;
        const size_t len = carried + n;
        char16_t* o = output.data();
        const size_t done = rewriter.Run(input.data(), len, final, o);
        if (final)
            rewriter.Finish();
        const size_t produced = size_t(o - output.data());
        if (!replacement && !sameAsFile(output.data(), produced, written) && !startReplacement(written))
            return Pass::Failed;
        written += produced;
        if (written >= kMaxUnits || (replacement && !replacement->Write(output.data(), produced * sizeof(char16_t))))
            return Pass::Failed;
        carried = len - done;
        std::memmove(input.data(), input.data() + done, carried * sizeof(char16_t));
    }
    if (scan && (scan->Result() == LineEndCRLF) != crlf)
        return Pass::OtherStyle;
    if (!replacement) {
        if (written == totalUnits)
            return Pass::Done; // the file is in the layout already
        // The layout is the file cut short (a final line end dropped).
        if (!startReplacement(written))
            return Pass::Failed;
    }
    return replacement->Commit(st.st_mode & 07777) ? Pass::Done : Pass::Failed;
}

} // namespace

int RewriteTmxLayout(const char* path, int lineEndStyle, const TmxProgress& progress) {
    if (!path || !*path)
        return 0;
    const std::string target = ResolveTarget(path);
    if (target.empty())
        return 0;
    CFileDescriptor in(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const uint64_t totalUnits = uint64_t(st.st_size) / 2;
    if (totalUnits == 0 || totalUnits >= kMaxUnits)
        return 0;
    ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (lineEndStyle >= 0) {
        const Pass pass = RewritePass(in.Get(), target, st, lineEndStyle == LineEndCRLF, nullptr, progress);
        return pass == Pass::Done ? 1 : 0;
    }

    // The file's own style, found as the file is read: the pass takes the style of the first block, and a file
    // whose later line ends give another answer is rewritten once more with the style of the whole.
    std::vector<char16_t> head(size_t(std::min<uint64_t>(kBlockUnits, totalUnits)));
    if (ReadFull(in.Get(), head.data(), head.size() * sizeof(char16_t)) != ssize_t(head.size() * sizeof(char16_t)) ||
        ::lseek(in.Get(), 0, SEEK_SET) != 0)
        return 0;
    const bool crlf = DetectLineEndStyleW(head.data(), int64_t(head.size())) == LineEndCRLF;
    head = {};
    CLineEndScanW scan;
    const Pass pass = RewritePass(in.Get(), target, st, crlf, &scan, progress);
    if (pass != Pass::OtherStyle)
        return pass == Pass::Done ? 1 : 0;
    if (::lseek(in.Get(), 0, SEEK_SET) != 0)
        return 0;
    return RewritePass(in.Get(), target, st, !crlf, nullptr, progress) == Pass::Done ? 1 : 0;
}

// ---- Language scan ----

int FindInBufferW(const char16_t* buffer, int length, const char16_t* needle, int needleLength, int start) {
    if (!buffer || !needle)
        return -1;
    if (length == 0)
        length = StrLenW(buffer);
    if (needleLength == 0)
        needleLength = StrLenW(needle);
    if (start == S_DEFAULT_OFFSET)
        start = 0;
    if (start < 0 || start >= length || needleLength <= 0 || length < 0)
        return -1;
    const char16_t first = needle[0];
    const int last = length - needleLength;
    const char16_t* const stop = buffer + last + 1;
    for (int i = start; i <= last; ++i) {
        i = int(tmx_scan::FindUnit(buffer + i, stop, first) - buffer);
        if (i > last)
            break;
        int k = 1;
        while (k < needleLength && buffer[i + k] == needle[k])
            ++k;
        if (k == needleLength)
            return i;
    }
    return -1;
}

namespace {

// Lower-case order, a text before any longer text it begins.
bool LessIgnoringCase(const CStrW& a, const CStrW& b) {
    const int n = std::min(a.GetLength(), b.GetLength());
    const char16_t* pa = a.GetBuffer();
    const char16_t* pb = b.GetBuffer();
    for (int i = 0; i < n; ++i) {
        const char16_t x = ToLowerUnit(pa[i]), y = ToLowerUnit(pb[i]);
        if (x != y)
            return x < y;
    }
    return a.GetLength() < b.GetLength();
}

} // namespace

int CollectFileLanguages(const CStrW& path, CStrArrayW& languages, const TmxProgress& progress) {
    languages.RemoveAll();
    CMappedFile file;
    const char16_t* text = static_cast<const char16_t*>(file.OpenW(path.GetBuffer()));
    if (!text)
        return 0;
    const uint64_t units = file.GetSize() / 2;
    if (units < 10 || units >= kMaxUnits)
        return 0;
    const int n = int(units);
    const int s = GetProgressStep(n);
    CFingerprintArray seen;
    CStrW lowered;
    int p = 1; // unit 0 is taken to be the byte-order mark
    int last = 0;
    for (;;) {
        if (progress && (p % s == 0 || p == n - 1 || p >= last + s)) {
            progress(p + 1, n, 1);
            last = p;
        }
        const int i = FindInBufferW(text, n, u"<tuv ", 5, p);
        if (i < 0)
            break;
        const int j = FindInBufferW(text, n, u"lang=\"", 6, i + 5);
        if (j < 0)
            break;
        const int k = FindInBufferW(text, n, u"\">", 2, j + 6);
        if (k < 0)
            break;
        const char16_t* code = text + j + 6;
        const int length = k - (j + 6);
        lowered.Assign(code, length);
        for (int u = 0; u < length; ++u)
            lowered.SetAt(u, ToLowerUnit(code[u]));
        const TextFingerprint key = ComputeTextFingerprint(lowered);
        // Codes are equal when their lower-case forms are: the fingerprint finds candidates, the texts decide.
        bool known = false;
        for (int e = seen.Find(key); e >= 0 && e < seen.GetCount() && !known; ++e) {
            const FingerprintEntry* entry = seen.ElementAt(e);
            if (entry->keyLow != key.crc32 || entry->keyHigh != key.adler32)
                break;
            known = languages.ElementAt(entry->index)->EqualsNoCase(lowered);
        }
        if (!known) {
            seen.InsertSorted(FingerprintEntry(key, languages.GetCount()));
            languages.Add(code, length);
        }
        p = k + 2;
    }
    file.Close();

    std::vector<CStrW> sorted;
    sorted.reserve(size_t(languages.GetCount()));
    for (int i = 0; i < languages.GetCount(); ++i)
        sorted.push_back(*languages.ElementAt(i));
    std::sort(sorted.begin(), sorted.end(), LessIgnoringCase);
    languages.RemoveAll();
    for (const CStrW& code : sorted)
        languages.Add(code);
    return languages.GetCount();
}
