// The one reading in pieces of a file already in the layout, on threads.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "text/detect.h"
#include "text/files.h"
#include "text/lineend.h"
#include "text/mappedfile.h"
#include "text/parallel.h"
#include "tmx/kepttext.h"
#include "tmx/layout.h"
#include "tmx/openreading.h"
#include "tmx/rewrite.h"
#include "tmx/unitscan.h"

using tmx_langscan::CLanguageCollector;
using tmx_layout::CLayoutChain;
using tmx_layout::CLayoutRewriter;

namespace tmx_open {

namespace {

// ---- The one reading in pieces ----
//
// A file in the layout (every open after the first) is read whole into the kept text and cut into pieces at unit
// start tags; each piece is rewritten, compared with the text, indexed and scanned for its languages and line ends
// on a thread of its own. A piece's rewrite starts as the rewrite of the whole file stands right after the '<' of a
// tag that begins a line: the pieces join up when the piece before ended standing exactly so, and the result is then
// that of one pass. A file that is not in the layout, or pieces that do not join up, leave the decision to the one
// pass.

std::atomic<int> gPieceThreads{0};                       // 0: as many as the machine has, up to four
std::atomic<uint64_t> gMinPieceUnits{uint64_t(1) << 21}; // 4 MB

struct ReadingPiece {
    uint64_t lineFrom = 0; // its first line: the unit start tag that begins the piece (0 for the first piece)
    uint64_t from = 0;     // where its rewrite begins: after that tag's '<' (0 for the first piece)
    uint64_t to = 0;       // where its rewrite ends: after the '<' of the next piece (the end for the last one)
    bool last = false;
    bool same = false; // the rewrite gave the text as it stands, ending as the next piece begins
    CLineEndScanW scan;
    CLanguageCollector languages;
    uint64_t lineCount = 0; // its lines, counted as it is read and written into the index once all are counted
    uint64_t firstLine = 0; // the index of its first line in the file's
    std::atomic<uint64_t> done{0}; // units rewritten so far
};

// Whether a piece may begin at unit b: a unit start tag ("<tu " or "<tu>") at the start of a line of the walk's style
// s, after a tag's '>' and the rewrite's own break (CR LF when crlf, else LF).
bool PieceStart(const char16_t* a, uint64_t b, uint64_t total, bool crlf, int s) {
    const uint64_t breakUnits = crlf ? 2 : 1;
    if (b < breakUnits + 2 || b + 4 > total)
        return false;
    if (a[b] != u'<' || a[b + 1] != u't' || a[b + 2] != u'u' || (a[b + 3] != u' ' && a[b + 3] != u'>'))
        return false;
    if (a[b - 1] != u'\n' || (crlf && a[b - 2] != u'\r') || (!crlf && a[b - 2] == u'\r'))
        return false;
    if (s == LineEndCRLF && a[b - 2] != u'\r')
        return false;
    return a[b - breakUnits - 1] == u'>';
}

// The walk of the line index over a piece's lines: where it begins, and the units it may look at, as WalkLinesFrom
// takes them (counted from after a byte-order mark), once the piece's rewrite has come to unit pos.
struct PieceWalk {
    const char16_t* walked;
    uint64_t first; // a byte-order mark the index skips: 1, else 0
    int64_t from;
    uint64_t linesEnd; // where the next piece's lines begin, or the end
    PieceWalk(const char16_t* a, uint64_t total, const ReadingPiece& piece)
        : walked(a + (a[0] == 0xFEFF ? 1 : 0)), first(a[0] == 0xFEFF ? 1 : 0),
          from(int64_t(std::max(piece.lineFrom, first) - first)), linesEnd(piece.last ? total : piece.to - 1) {}
    // The units the walk may look at when the rewrite has come to pos: the lines of a piece's last units wait for
    // the break after them, which the two units after it (a '<' and a 't') show.
    int64_t Available(uint64_t pos, uint64_t total, const ReadingPiece& piece) const {
        const uint64_t upTo = pos >= piece.to && !piece.last ? std::min(total, linesEnd + 2) : std::min(pos, linesEnd);
        return upTo > first ? int64_t(upTo - first) : 0;
    }
};

// Writes the spans of a piece's lines at `at` (a piece read whole by ReadPiece); false when they are not the ones
// that were counted.
bool IndexPiece(const char16_t* a, uint64_t total, int walkStyle, const ReadingPiece& piece, LineSpan* at) {
    const PieceWalk walk(a, total, piece);
    // The spans are written in order: their pages are faulted in ahead, in one call.
    PrefaultBlock(at, piece.lineCount * sizeof(LineSpan));
    uint64_t n = 0;
    WalkLinesFrom(walk.walked, walk.from, walk.Available(piece.to, total, piece), piece.last, walkStyle,
                  [&](const char16_t* start, int64_t length) {
                      if (n < piece.lineCount)
                          at[n] = LineSpan{int32_t(start - a), int32_t(length)};
                      ++n;
                  });
    return n == piece.lineCount;
}

// Rewrites, compares, scans and counts the lines of one piece of the text a (total units); gives up early once
// failed is set, and sets it when the piece turns out otherwise than the text.
// readRange(from, to) waits until the units [from, to) are read, and is false when the reading failed.
void ReadPiece(const char16_t* a, uint64_t total, bool crlf, int walkStyle, bool scanStyle, ReadingPiece& piece,
               std::atomic<bool>& failed, const std::function<bool(uint64_t, uint64_t)>& readRange,
               const std::function<void()>& afterStep = {}) {
    constexpr size_t kStep = size_t(1) << 16;
    CLayoutRewriter rewriter(crlf);
    if (piece.from > 0)
        rewriter.StartAtTag(a + piece.lineFrom, a + total);
    const auto out = std::make_unique_for_overwrite<char16_t[]>(5 * (kStep + CLayoutRewriter::kMaxCarried) +
                                                                 CLayoutChain::kMaxHeld);
    PieceWalk walk(a, total, piece);
    const uint64_t linesEnd = walk.linesEnd;
    uint64_t pos = piece.from, outPos = piece.from, scanned = piece.lineFrom;
    piece.languages.StartAt(std::max<uint64_t>(piece.lineFrom, 1));
    auto fail = [&] { failed.store(true, std::memory_order_relaxed); };
    while (pos < piece.to) {
        if (failed.load(std::memory_order_relaxed))
            return;
        // The step's units and a few thousand after them, where a tag or line may go on.
        const uint64_t available = std::min(total, pos + kStep + 4096);
        if (!readRange(pos, available))
            return fail();
        const bool final = available == total;
        char16_t* o = out.get();
        const size_t done = rewriter.Run(a + pos, size_t(available - pos), piece.last && final, o,
                                         size_t(std::min<uint64_t>(kStep, piece.to - pos)));
        const size_t produced = size_t(o - out.get());
        if (done == 0 || produced > total - outPos ||
            std::memcmp(out.get(), a + outPos, produced * sizeof(char16_t)) != 0)
            return fail();
        pos += done;
        outPos += produced;
        piece.done.store(pos - piece.from, std::memory_order_relaxed);
        // The line ends, lines and languages of the units read so far.
        const uint64_t upTo = std::min(pos, linesEnd);
        if (scanStyle) {
            piece.scan.Feed(a + scanned, int64_t(upTo - scanned));
            scanned = upTo;
        }
        walk.from = WalkLinesFrom(walk.walked, walk.from, walk.Available(pos, total, piece), pos >= total, walkStyle,
                                  [&](const char16_t*, int64_t) { ++piece.lineCount; });
        piece.languages.FeedBefore(a, available, final, upTo);
        if (afterStep)
            afterStep();
    }
    if (piece.last) {
        // The layout is the file, or the file without the one break that ends it as the writers end a file.
        const uint64_t breakUnits = crlf ? 2 : 1;
        const bool finalBreak = outPos + breakUnits == total && a[outPos] == (crlf ? u'\r' : u'\n') &&
                                (!crlf || a[outPos + 1] == u'\n');
        if (pos != total || (outPos != total && !finalBreak))
            return fail();
    } else if (pos != piece.to || outPos != pos || !rewriter.AtTagStart() ||
               walk.from != int64_t(linesEnd - walk.first) || piece.languages.Position() > linesEnd) {
        return fail();
    }
    piece.same = true;
}

} // namespace

Pass ReadInPieces(int in, const struct stat& st, int lineEndStyle, const TmxProgress& progress, KeptText& keep,
                  int& error) {
    const uint64_t total = uint64_t(st.st_size) / 2;
    const int wanted = gPieceThreads.load();
    const unsigned threads =
        wanted > 0 ? unsigned(wanted) : std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    const uint64_t minPiece = std::max<uint64_t>(gMinPieceUnits.load(), 64);
    const int walkStyle = LibraryLineEndStyle;
    if (threads < 2 || total < 2 * minPiece || walkStyle == LineEndCR || walkStyle == LineEndLFCR ||
        !lineend_detail::IsKnownStyle(walkStyle))
        return Pass::Undecided;
    // Room for the one pass to use the same text when it has to; its memory is faulted in as it is read.
    const uint64_t block = std::min<uint64_t>(kBlockUnits, total);
    if (!keep.text.Reserve((total + 5 * (block + CLayoutRewriter::kMaxCarried) + CLayoutChain::kMaxHeld) *
                               sizeof(char16_t),
                           false)) {
        error = ENOMEM;
        return Pass::Failed;
    }
    char16_t* const a = keep.text.GetUnits();

    // A file whose first block the rewrite changes is left to the one pass at once (a first open, mostly).
    if (!ReadAt(in, reinterpret_cast<char*>(a), block * sizeof(char16_t), 0, &error))
        return Pass::Failed;
    if (a[0] == 0xFFFE || (a[0] != 0xFEFF && GuessBigEndianUnits(a, uint32_t(block)))) {
        error = kTmxNotLittleEndian; // only little-endian text is read
        return Pass::Failed;
    }
    const bool scanStyle = lineEndStyle < 0;
    const bool crlf = scanStyle ? DetectLineEndStyleW(a, int64_t(block)) == LineEndCRLF : lineEndStyle == LineEndCRLF;
    {
        CLayoutRewriter rewriter(crlf);
        const auto out = std::make_unique_for_overwrite<char16_t[]>(5 * block + CLayoutChain::kMaxHeld);
        char16_t* o = out.get();
        rewriter.Run(a, block, false, o);
        if (std::memcmp(out.get(), a, size_t(o - out.get()) * sizeof(char16_t)) != 0)
            return Pass::Undecided;
    }

    // The walk's style: a text in the layout holds no CR when its breaks are LF (the rewrite makes every other CR a
    // space or a reference); with CR LF breaks the first block shows one, unless the file is no such text.
    const uint64_t first = a[0] == 0xFEFF ? 1 : 0;
    int style = walkStyle;
    if (walkStyle == LineEndNone && crlf) {
        if (!lineend_detail::HasCRLF(a + first, a + block))
            return Pass::Undecided;
        style = LineEndCRLF;
    }

    // The file is read in as many slices at once, each by a thread of its own that faults the memory in as it
    // goes (fresh memory can be slow to come by), and the pieces are read behind them.
    const uint64_t slice = (total + threads - 1) / threads;
    constexpr uint64_t kFillStep = uint64_t(1) << 21;
    std::vector<std::atomic<uint64_t>> filled(threads); // the units of each slice read so far
    filled[0].store(std::min(slice, block));            // the first block is there
    std::atomic<bool> failed{false};
    std::atomic<int> readError{0}; // the first failed read's
    auto fill = [&](size_t k) {
        const uint64_t from = std::min(total, k * slice), to = std::min(total, from + slice);
        for (uint64_t at = from + filled[k].load(); at < to && !failed.load(std::memory_order_relaxed);) {
            const uint64_t n = std::min(kFillStep, to - at);
            PrefaultBlock(a + at, n * sizeof(char16_t));
            int e = 0;
            if (!ReadAt(in, reinterpret_cast<char*>(a + at), n * sizeof(char16_t), at * sizeof(char16_t), &e)) {
                int none = 0;
                readError.compare_exchange_strong(none, e);
                failed.store(true); // a read error, or the file shrank while it was read
                return;
            }
            at += n;
            filled[k].store(at - from, std::memory_order_release);
        }
    };
    // The gauge shows from 1 % on as the reading starts; the calling thread goes on reporting while it waits.
    int told = 10;
    const auto reportWaiting = [&] {
        if (progress)
            progress(told, 1000, 1);
    };
    const std::thread::id caller = std::this_thread::get_id();
    // Waits until the units [from, to) are read; false once the reading failed.
    auto readRange = [&](uint64_t from, uint64_t to) {
        to = std::min(to, total);
        auto reported = std::chrono::steady_clock::now();
        for (uint64_t j = from / slice; j * slice < to; ++j) {
            const uint64_t need = std::min(to, (j + 1) * slice) - j * slice;
            while (filled[j].load(std::memory_order_acquire) < need) {
                if (failed.load())
                    return false;
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                if (std::this_thread::get_id() == caller &&
                    std::chrono::steady_clock::now() - reported > std::chrono::milliseconds(10)) {
                    reportWaiting();
                    reported = std::chrono::steady_clock::now();
                }
            }
        }
        return !failed.load();
    };
    std::vector<CPooledThread> fillers;
    struct JoinFillers {
        std::vector<CPooledThread>& threads;
        std::atomic<bool>& failed;
        void Join() {
            for (CPooledThread& t : threads)
                t.join();
            threads.clear();
        }
        ~JoinFillers() {
            failed.store(true); // a reading left early stops them
            Join();
        }
    } joinFillers{fillers, failed};
    // The fillers fault memory in from their start: the threads of the fillers and of the pieces are had first.
    KeepThreads(2 * threads - 1);
    try {
        for (size_t k = 0; k < threads; ++k)
            fillers.emplace_back(fill, k);
    } catch (const std::system_error&) {
        for (size_t k = fillers.size(); k < threads; ++k)
            fill(k);
    }
    reportWaiting();

    // The pieces, each beginning at the first unit start tag in the first units of its share of the file.
    std::vector<std::unique_ptr<ReadingPiece>> pieces;
    pieces.push_back(std::make_unique<ReadingPiece>());
    const uint64_t count = std::min<uint64_t>(threads, total / minPiece);
    for (uint64_t k = 1; k < count; ++k) {
        // At the start of a slice, where its thread reads first.
        uint64_t b = count == threads ? k * slice : k * total / count;
        b = std::max(b, pieces.back()->lineFrom + minPiece / 2);
        const uint64_t stop = std::min({total, b + total / count / 2, b + kFillStep / 2});
        if (!readRange(b, stop + 8)) {
            error = readError.load();
            return Pass::Failed;
        }
        while (b < stop && !PieceStart(a, b, total, crlf, style))
            b = uint64_t(tmx_scan::FindUnit(a + b + 1, a + stop, u'<') - a);
        if (b >= stop)
            continue;
        pieces.back()->to = b + 1;
        auto piece = std::make_unique<ReadingPiece>();
        piece->lineFrom = b;
        piece->from = b + 1;
        pieces.push_back(std::move(piece));
    }
    if (pieces.size() < 2)
        return Pass::Undecided;
    pieces.back()->to = total;
    pieces.back()->last = true;

    // The calling thread reads the first piece and tells how far all have come.
    auto tell = [&] {
        uint64_t done = 0;
        bool all = true;
        for (const auto& p : pieces) {
            const uint64_t d = p->done.load(std::memory_order_relaxed);
            done += d;
            all = all && d >= p->to - p->from;
        }
        const int now = int(done * 1000 / total);
        if (now > told) {
            progress(now, 1000, 1);
            told = now;
        }
        return all;
    };
    std::atomic<bool> differs{false};
    const std::function<bool(uint64_t, uint64_t)> readPart = readRange;
    RunInParallel(pieces.size(), [&](size_t k) {
        if (k > 0 || !progress)
            return ReadPiece(a, total, crlf, style, scanStyle, *pieces[k], differs, readPart);
        ReadPiece(a, total, crlf, style, scanStyle, *pieces[0], differs, readPart, tell);
    }, [&] {
        if (progress)
            tell();
    });
    if (!differs.load())
        joinFillers.Join();
    if (failed.load()) {
        error = readError.load();
        return Pass::Failed;
    }
    if (differs.load())
        return Pass::Undecided;
    // What was read is the file as it stood when the reading began.
    struct stat now {};
    if (::fstat(in, &now) != 0 || !(MakeFileStamp(now) == MakeFileStamp(st))) {
        error = kTmxChangedWhileRead;
        return Pass::Failed;
    }
    if (scanStyle) {
        for (size_t k = 1; k < pieces.size(); ++k)
            pieces[0]->scan.Join(pieces[k]->scan);
        if ((pieces[0]->scan.Result() == LineEndCRLF) != crlf)
            return Pass::Undecided;
    }
    // The line index: each piece writes the spans of its lines where they go.
    uint64_t lineCount = 0;
    for (const auto& p : pieces) {
        keep.languages.Join(p->languages);
        p->firstLine = lineCount;
        lineCount += p->lineCount;
    }
    keep.indexFailed = lineCount >= kMaxUnits || !keep.lines.Allocate(size_t(lineCount));
    if (!keep.indexFailed) {
        std::atomic<bool> wrong{false};
        // Each piece on a thread of its own: the calling thread only reports while they run.
        RunInParallel(
            pieces.size() + 1,
            [&](size_t k) {
                if (k > 0 && !IndexPiece(a, total, style, *pieces[k - 1],
                                         keep.lines.GetSpans() + pieces[k - 1]->firstLine))
                    wrong.store(true);
            },
            reportWaiting);
        keep.indexFailed = wrong.load();
        if (keep.indexFailed)
            keep.lines.RemoveAll();
    }
    keep.units = total;
    keep.stamp = MakeFileStamp(st);
    if (progress)
        progress(1000, 1000, 1);
    return Pass::Done;
}

} // namespace tmx_open

void SetTmxReadingPieces(int threads, uint64_t minPieceUnits) {
    tmx_open::gPieceThreads.store(threads);
    tmx_open::gMinPieceUnits.store(minPieceUnits);
}
