// The open-time rewrite into the loader's line layout, in one streaming pass with the threads that follow it, and
// the open's one reading of a file (PrepareTmxFile). The layout itself is in tmx/layout.h, the reading in pieces of a
// file already in the layout in tmx/readpieces.cpp.
#include "tmx/rewrite.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/replacefile.h"
#include "text/detect.h"
#include "text/files.h"
#include "text/lineend.h"
#include "text/mappedfile.h"
#include "text/parallel.h"
#include "tmx/kepttext.h"
#include "tmx/layout.h"
#include "tmx/openreading.h"

using namespace tmx_open;
using tmx_layout::CLayoutChain;
using tmx_layout::CLayoutRewriter;

struct TmxPendingRewriteAccess {
    // file is the rewritten file, or null when it could not be written (error tells why).
    static void Hold(TmxPendingRewrite& pending, std::unique_ptr<platform::ReplacementFile> file,
                     const std::string& target, const struct stat& original, int error) {
        pending.file_ = std::move(file);
        pending.target_ = target;
        pending.mode_ = unsigned(original.st_mode & 07777);
        pending.original_ = MakeFileStamp(original);
        pending.error_ = error;
    }
};

TmxPendingRewrite::TmxPendingRewrite() = default;
TmxPendingRewrite::~TmxPendingRewrite() = default;

void TmxPendingRewrite::Discard() {
    file_.reset();
    error_ = 0;
}

namespace {
void RunWaiting(const std::function<void()>& work, const std::function<void()>& waiting);
}

bool TmxPendingRewrite::Commit(const TmxProgress& progress, FileStamp* written) {
    if (!file_)
        return error_ == 0;
    const std::unique_ptr<platform::ReplacementFile> file = std::move(file_);
    // The sync waits for the disk: it runs on a thread of its own while the caller hears that the work goes on. How
    // long the disk takes is not known: the gauge moves on towards its end, half-way after a second. It comes before
    // the checks, so that nothing slow stands between them and the rename.
    bool done = false;
    const auto start = std::chrono::steady_clock::now();
    std::function<void()> waiting;
    if (progress)
        waiting = [&] {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            progress(int(1 + 98 * seconds / (seconds + 1)), 100, 1);
        };
    RunWaiting([&] { done = file->Sync(mode_t(mode_)); }, waiting);
    // The user may have taken a while to choose the pair: what another program wrote meanwhile is not replaced.
    FileStamp now;
    if (!ReadFileStamp(target_.c_str(), now) || !(now == original_))
        return false;
    // A write-protected file is not replaced, although its folder would let the rename do it.
    if (!platform::MayReplace(target_)) {
        error_ = errno;
        return false;
    }
    // Synced with its mode above, the file is only renamed here. The gauge is told first: once the file is in place
    // nothing is left that could fail.
    if (progress)
        progress(100, 100, 1);
    done = done && file->Commit(mode_t(mode_));
    error_ = done ? 0 : (file->error() ? file->error() : EIO);
    if (done && written)
        RestampOwnFile(target_.c_str(), *written);
    return done;
}

namespace {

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

// A thread that follows a text as it is produced: it runs step(from, to) over each new stretch [from, to) of units,
// in order, as Advance announces them, holding `text` shared while a step runs (the producer holds it alone to move
// the text). Where no thread can be had, Advance runs the steps itself.
class CTextFollower {
  public:
    using Step = std::function<bool(uint64_t from, uint64_t to)>; // false: a failure, no further steps
    CTextFollower(std::shared_mutex& text, Step step) : text_(text), step_(std::move(step)) {
        try {
            thread_ = CPooledThread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }
    CTextFollower(const CTextFollower&) = delete;
    CTextFollower& operator=(const CTextFollower&) = delete;
    // Drops the steps not yet run.
    ~CTextFollower() {
        {
            std::lock_guard<std::mutex> lock(m_);
            cancelled_ = ending_ = true;
        }
        Join();
    }

    // The units up to `to` are there (the producer does not hold the text when it calls).
    void Advance(uint64_t to) {
        if (!thread_.joinable()) {
            std::shared_lock<std::shared_mutex> lock(text_);
            RunStep(to);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            target_ = to;
        }
        cv_.notify_one();
    }
    // Waits for every step announced, calling waiting() every few milliseconds meanwhile; false when one failed.
    // What a step threw on the thread (memory that cannot be had) is thrown here.
    bool Finish(const std::function<void()>& waiting = {}) {
        {
            std::lock_guard<std::mutex> lock(m_);
            ending_ = true;
        }
        cv_.notify_one();
        if (waiting && thread_.joinable()) {
            std::unique_lock<std::mutex> lock(m_);
            while (!exited_.wait_for(lock, std::chrono::milliseconds(10), [&] { return ended_; })) {
                lock.unlock();
                waiting();
                lock.lock();
            }
        }
        Join();
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
        return ok_;
    }
    // The units the steps have come to (read on any thread).
    uint64_t Reached() const { return reached_.load(std::memory_order_relaxed); }

  private:
    void Join() {
        cv_.notify_one();
        thread_.JoinKeeping(); // Run keeps what the steps threw
    }
    void RunStep(uint64_t to) {
        if (ok_ && to > done_)
            ok_ = step_(done_, to);
        done_ = std::max(done_, to);
        reached_.store(done_, std::memory_order_relaxed);
    }
    void Run() {
        std::exception_ptr error;
        try {
            RunSteps();
        } catch (...) {
            error = std::current_exception(); // no further steps run: Finish throws it
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            error_ = std::move(error);
            ended_ = true;
        }
        exited_.notify_all();
    }
    void RunSteps() {
        for (;;) {
            uint64_t to;
            bool ending;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [&] { return target_ > done_ || ending_; });
                if (cancelled_)
                    return;
                to = target_;
                ending = ending_;
            }
            if (to > done_) {
                std::shared_lock<std::shared_mutex> lock(text_);
                RunStep(to);
            } else if (ending) {
                return;
            }
        }
    }

    std::shared_mutex& text_;
    Step step_;
    std::mutex m_;
    std::condition_variable cv_, exited_;
    uint64_t target_ = 0; // guarded by m_
    bool ending_ = false, cancelled_ = false;
    bool ended_ = false; // guarded by m_: the thread is done
    std::exception_ptr error_; // what a step threw on the thread (set under m_ before ended_)
    uint64_t done_ = 0; // the follower's own
    std::atomic<uint64_t> reached_{0};
    bool ok_ = true;
    CPooledThread thread_;
};

// Runs work on a kept thread, calling waiting() every few milliseconds until it is done (work runs on the calling
// thread where no thread can be had).
void RunWaiting(const std::function<void()>& work, const std::function<void()>& waiting) {
    if (!waiting) {
        work();
        return;
    }
    CPooledThread worker;
    try {
        worker = CPooledThread(work);
    } catch (const std::system_error&) {
        work();
        return;
    }
    while (!worker.join_for(std::chrono::milliseconds(10)))
        waiting();
}

// One rewrite of the open file in (of status st) over target: the inserted breaks CR LF when crlf, else LF. With
// scan, every unit read is fed to it, and the new file replaces target only when the style the scan found agrees
// with crlf (else OtherStyle). A file already in the layout is left as it is (its folder need not be writable): the
// new file is made only once the output differs from the file, and it starts with the part that came out unchanged.
// A file that changes while it is read fails the pass. With keep, the text the file holds afterwards is kept there.
// With pending (and keep), a new file that cannot be written does not fail the pass: the text is kept all the same,
// as the rewrite gives it, and the file stays as it was. A failed pass leaves its reason in error.
Pass RewritePass(int in, const std::string& target, const struct stat& st, bool crlf, CLineEndScanW* scan,
                 const TmxProgress& progress, KeptText* keep, TmxPendingRewrite* pending, int& error,
                 int gaugeFrom = 0) {
    auto fail = [&error](int reason) {
        error = reason;
        return Pass::Failed;
    };
    const uint64_t totalUnits = uint64_t(st.st_size) / 2;
    const size_t block = size_t(std::min<uint64_t>(kBlockUnits, totalUnits));
    // The buffers are not cleared: every unit is written before it is read, and only the pages used are touched
    // (the output room is five times the input, the output mostly about as long as it).
    // A block behind the undecided tail of the last one.
    const size_t inputUnits = block + CLayoutRewriter::kMaxCarried;
    const auto input = std::make_unique_for_overwrite<char16_t[]>(inputUnits);
    // At most five output units per input unit (a line break in element content becomes "&#10;"), and a run
    // between two tags that the chain held back in an earlier block. A kept text is itself the output buffer, with
    // room for a file about as long as this one from the start.
    const size_t outputUnits = 5 * inputUnits + CLayoutChain::kMaxHeld;
    const auto output = std::make_unique_for_overwrite<char16_t[]>(keep ? 0 : outputUnits);
    if (keep && !keep->text.Reserve((totalUnits + outputUnits) * sizeof(char16_t)))
        return fail(ENOMEM);
    CLayoutRewriter rewriter(crlf);

    // Everything the followers' steps use is declared before the followers: however the pass is left, each
    // follower's thread is joined as the follower goes, before what its steps read and write.
    std::unique_ptr<platform::ReplacementFile> replacement;
    std::vector<char16_t> scanned(keep && scan ? block : 0);
    int scanError = 0;
    // With a kept text, the languages and line index of the text and the writing of the new file follow the
    // rewrite on threads of their own, reading the kept text as it is produced.
    std::shared_mutex moving; // held alone to move the kept text
    std::optional<CTextFollower> keeper, writer;
    if (keep)
        keeper.emplace(moving, [keep](uint64_t, uint64_t to) {
            keep->Read(to, false);
            return true;
        });
    // The file's line ends are scanned on a thread of its own too, reading the file again as the rewrite goes.
    std::optional<CTextFollower> scanner;
    if (keep && scan)
        scanner.emplace(moving, [&](uint64_t from, uint64_t to) {
            for (uint64_t at = from; at < to;) {
                const size_t n = size_t(std::min<uint64_t>(block, to - at));
                if (!ReadAt(in, reinterpret_cast<char*>(scanned.data()), n * sizeof(char16_t), at * sizeof(char16_t),
                            &scanError))
                    return false;
                scan->Feed(scanned.data(), int64_t(n));
                at += n;
            }
            return true;
        });
    const auto original = std::make_unique_for_overwrite<char16_t[]>(outputUnits);
    auto startReplacement = [&](uint64_t sameUnits) {
        replacement = std::make_unique<platform::ReplacementFile>(target);
        if (keep) {
            // The units that came out unchanged are the kept text's first ones.
            writer.emplace(moving, [&](uint64_t from, uint64_t to) {
                return replacement->Write(keep->text.GetUnits() + from, (to - from) * sizeof(char16_t));
            });
            writer->Advance(sameUnits);
            return replacement->ok();
        }
        for (uint64_t at = 0; at < sameUnits && replacement->ok();) {
            const size_t n = size_t(std::min<uint64_t>(outputUnits, sameUnits - at));
            if (::pread(in, original.get(), n * sizeof(char16_t), off_t(at * sizeof(char16_t))) !=
                    ssize_t(n * sizeof(char16_t)) ||
                !replacement->Write(original.get(), n * sizeof(char16_t)))
                return false;
            at += n;
        }
        return replacement->ok();
    };
    // With pending, a new file that cannot be made or written is dropped (unwritten tells why) and the pass goes on
    // without one; false without pending.
    int unwritten = 0;
    auto dropReplacement = [&] {
        if (!pending)
            return false;
        writer.reset(); // its thread ends before the file goes
        unwritten = replacement && replacement->error() ? replacement->error() : EIO;
        replacement.reset();
        return true;
    };
    // The reason of a failed write without pending.
    auto writeFailure = [&] { return fail(replacement && replacement->error() ? replacement->error() : EIO); };
    // Whether the n units at out are the file's units from unit `at` on. Those still in the input block (the file's
    // units from inputStart on, inputLength of them) are compared there, the others read again.
    uint64_t inputStart = 0;
    size_t inputLength = 0;
    auto sameAsRead = [&](const char16_t* out, size_t n, uint64_t at) {
        return ::pread(in, original.get(), n * sizeof(char16_t), off_t(at * sizeof(char16_t))) ==
                   ssize_t(n * sizeof(char16_t)) &&
               std::memcmp(original.get(), out, n * sizeof(char16_t)) == 0;
    };
    auto sameAsFile = [&](const char16_t* out, size_t n, uint64_t at) {
        if (at + n > totalUnits)
            return false;
        if (at < inputStart) {
            const size_t k = size_t(std::min<uint64_t>(n, inputStart - at));
            if (!sameAsRead(out, k, at))
                return false;
            out += k;
            n -= k;
            at += k;
        }
        if (n > 0 && at < inputStart + inputLength) {
            const size_t k = size_t(std::min<uint64_t>(n, inputStart + inputLength - at));
            if (std::memcmp(out, input.get() + (at - inputStart), k * sizeof(char16_t)) != 0)
                return false;
            out += k;
            n -= k;
            at += k;
        }
        return n == 0 || sameAsRead(out, n, at);
    };

    uint64_t readUnits = 0, written = 0;
    // The gauge, from gaugeFrom to the end of the reading's scale, follows the slowest of the reading and the
    // threads that follow it (the kept text and the new file about as long as the file), then the threads alone
    // until each has come to its end: the caller hears of the pass every few milliseconds up to its end.
    int told = gaugeFrom;
    auto tell = [&](bool read) {
        if (!progress)
            return;
        double share = read ? 1.0 : double(readUnits) / double(totalUnits);
        if (scanner)
            share = std::min(share, double(scanner->Reached()) / double(totalUnits));
        for (const std::optional<CTextFollower>* f : {&writer, &keeper})
            if (*f)
                share = std::min(share, double((*f)->Reached()) / double(read ? std::max<uint64_t>(written, 1)
                                                                                : totalUnits));
        told = std::max(told, gaugeFrom + int((1000 - gaugeFrom) * std::clamp(share, 0.0, 1.0)));
        progress(told, 1000, 1);
    };
    const std::function<void()> waiting = progress ? std::function<void()>([&] { tell(true); }) : nullptr;
    size_t carried = 0;
    while (readUnits < totalUnits) {
        const size_t n = size_t(std::min<uint64_t>(block, totalUnits - readUnits));
        char16_t* const fresh = input.get() + carried;
        const ssize_t got = ReadFull(in, fresh, n * sizeof(char16_t));
        if (got != ssize_t(n * sizeof(char16_t)))
            return fail(ReadFailure(got)); // a read error, or the file shrank while it was read
        if (readUnits == 0) {
            // Only little-endian text is read: a big-endian mark, or units that look byte-swapped, refuse the file.
            if (fresh[0] == 0xFFFE || (fresh[0] != 0xFEFF && GuessBigEndianUnits(fresh, uint32_t(n))))
                return fail(kTmxNotLittleEndian);
        }
        readUnits += n;
        if (scanner)
            scanner->Advance(readUnits);
        else if (scan)
            scan->Feed(fresh, int64_t(n));
        tell(false);
        const bool final = readUnits == totalUnits;
        const size_t len = carried + n;
        inputStart = readUnits - len;
        inputLength = len;
        if (keep && (written + outputUnits) * sizeof(char16_t) > keep->text.GetCapacity()) {
            std::unique_lock<std::shared_mutex> lock(moving);
            if (!keep->text.Reserve((written + outputUnits) * sizeof(char16_t)))
                return fail(ENOMEM);
        }
        char16_t* const out = keep ? keep->text.GetUnits() + written : output.get();
        char16_t* o = out;
        const size_t done = rewriter.Run(input.get(), len, final, o);
        const size_t produced = size_t(o - out);
        if (!replacement && !unwritten && !sameAsFile(out, produced, written) && !startReplacement(written) &&
            !dropReplacement())
            return writeFailure();
        written += produced;
        if (written >= kMaxUnits)
            return fail(EFBIG); // more than a document holds
        if (writer)
            writer->Advance(written);
        else if (replacement && !replacement->Write(out, produced * sizeof(char16_t)))
            return writeFailure();
        if (keeper)
            keeper->Advance(written);
        carried = len - done;
        std::memmove(input.get(), input.get() + done, carried * sizeof(char16_t));
    }
    // What was read is the file as it stood when the pass began, not a mix of it and what another program wrote.
    struct stat now {};
    if (::fstat(in, &now) != 0 || !(MakeFileStamp(now) == MakeFileStamp(st)))
        return fail(kTmxChangedWhileRead);
    if (scanner && !scanner->Finish(waiting))
        return fail(scanError);
    if (scan && (scan->Result() == LineEndCRLF) != crlf)
        return Pass::OtherStyle;
    if (!replacement && !unwritten) {
        // The file is in the layout already, or is the layout followed by one final line break as the writers end
        // a file (the rewrite drops a break after the last tag).
        const char16_t lineBreak[2] = {crlf ? u'\r' : u'\n', u'\n'};
        const size_t breakUnits = crlf ? 2 : 1;
        const bool finalBreak = written + breakUnits == totalUnits && sameAsFile(lineBreak, breakUnits, written);
        if (written == totalUnits || finalBreak) {
            if (keep) {
                if (finalBreak) // kept as the file holds it
                    std::memcpy(keep->text.GetUnits() + written, lineBreak, breakUnits * sizeof(char16_t));
                keeper->Finish(waiting);
                keep->units = totalUnits;
                keep->stamp = MakeFileStamp(st);
                // The last lines can be the whole index (a text whose line ends the reading could not tell before
                // its end).
                RunWaiting([&] { keep->Read(totalUnits, true); }, waiting);
            }
            if (told < 1000)
                tell(true); // the threads that followed the reading are done too
            return Pass::Done;
        }
        // The layout is the file cut short (trailing blanks dropped).
        if (!startReplacement(written) && !dropReplacement())
            return writeFailure();
    }
    if (writer && !writer->Finish(waiting) && !dropReplacement())
        return writeFailure();
    if (keep) {
        // The kept text's stamp is that of the file it stands for: the new file, or the file itself where no new
        // file could be written.
        struct stat made = st;
        if (replacement && ::fstat(replacement->fd(), &made) != 0) {
            const int reason = errno;
            made = st;
            if (!dropReplacement())
                return fail(reason);
        }
        keeper->Finish(waiting);
        keep->units = written;
        keep->stamp = MakeFileStamp(made);
        RunWaiting([&] { keep->Read(written, true); }, waiting);
    }
    if (told < 1000)
        tell(true);
    if (pending) {
        TmxPendingRewriteAccess::Hold(*pending, std::move(replacement), target, st, unwritten);
        return Pass::Done;
    }
    if (!replacement->Commit(st.st_mode & 07777))
        return writeFailure();
    if (keep)
        RestampOwnFile(target.c_str(), keep->stamp); // its mode and its rename moved its change time
    return Pass::Done;
}

// The share of the reading's scale (of 1000) that faulting in the kept text's memory takes ahead of the one pass,
// about the share of the time it takes.
constexpr int kPrefaultShare = 200;

// The rewrite of RewriteTmxLayout; with keep, what the file holds afterwards is kept there. 0 leaves the reason in
// error (as TmxOpenText::error).
int Rewrite(const char* path, int lineEndStyle, const TmxProgress& progress, std::unique_ptr<KeptText>& keep,
            TmxPendingRewrite* pending, int& error) {
    error = EINVAL;
    if (!path || !*path)
        return 0;
    const std::string target = ResolveTarget(path);
    if (target.empty()) {
        error = errno ? errno : ENOENT;
        return 0;
    }
    CFileDescriptor in(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0) {
        error = errno;
        return 0;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return 0;
    }
    const uint64_t totalUnits = uint64_t(st.st_size) / 2;
    if (totalUnits == 0 || totalUnits >= kMaxUnits) {
        error = totalUnits == 0 ? ENODATA : EFBIG; // empty, or more than a document holds
        return 0;
    }
    ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    int gaugeFrom = 0; // where the one pass starts on the reading's scale
    if (keep) {
        const Pass pass = ReadInPieces(in.Get(), st, lineEndStyle, progress, *keep, error);
        if (pass != Pass::Undecided)
            return pass == Pass::Done ? 1 : 0;
        // The one pass writes the kept text from its start: its memory is faulted in ahead, at once, on the first
        // part of the gauge.
        std::function<void(size_t, size_t)> tell;
        if (progress)
            tell = [&](size_t done, size_t total) { // from 1 %: the gauge shows as the reading starts
                progress(10 + int(uint64_t(kPrefaultShare - 10) * done / std::max<size_t>(total, 1)), 1000, 1);
                gaugeFrom = kPrefaultShare;
            };
        PrefaultBlock(keep->text.GetUnits(), size_t(keep->text.GetCapacity()), tell);
    }
    if (lineEndStyle >= 0) {
        const Pass pass = RewritePass(in.Get(), target, st, lineEndStyle == LineEndCRLF, nullptr, progress,
                                      keep.get(), pending, error, gaugeFrom);
        return pass == Pass::Done ? 1 : 0;
    }

    // The file's own style, found as the file is read: the pass takes the style of the first block, and a file
    // whose later line ends give another answer is rewritten once more with the style of the whole.
    const size_t headUnits = size_t(std::min<uint64_t>(kBlockUnits, totalUnits));
    auto head = std::make_unique_for_overwrite<char16_t[]>(headUnits);
    const ssize_t got = ReadFull(in.Get(), head.get(), headUnits * sizeof(char16_t));
    if (got != ssize_t(headUnits * sizeof(char16_t))) {
        error = ReadFailure(got);
        return 0;
    }
    if (::lseek(in.Get(), 0, SEEK_SET) != 0) {
        error = errno;
        return 0;
    }
    const bool crlf = DetectLineEndStyleW(head.get(), int64_t(headUnits)) == LineEndCRLF;
    head.reset();
    CLineEndScanW scan;
    const Pass pass =
        RewritePass(in.Get(), target, st, crlf, &scan, progress, keep.get(), pending, error, gaugeFrom);
    if (pass != Pass::OtherStyle)
        return pass == Pass::Done ? 1 : 0;
    if (::lseek(in.Get(), 0, SEEK_SET) != 0) {
        error = errno;
        return 0;
    }
    if (keep)
        keep = std::make_unique<KeptText>();
    return RewritePass(in.Get(), target, st, !crlf, nullptr, progress, keep.get(), pending, error) == Pass::Done ? 1
                                                                                                             : 0;
}

} // namespace

int RewriteTmxLayout(const char* path, int lineEndStyle, const TmxProgress& progress) {
    std::unique_ptr<KeptText> none;
    int error = 0;
    try {
        return Rewrite(path, lineEndStyle, progress, none, nullptr, error);
    } catch (const std::bad_alloc&) {
        return 0; // the new file is gone with the pass, the file as it was
    }
}

int PrepareTmxFile(const char* path, int lineEndStyle, TmxOpenText& out, const TmxProgress& progress,
                   TmxPendingRewrite* pending) {
    out.text.Close();
    out.lines.RemoveAll();
    out.indexed = false;
    out.languages.RemoveAll();
    out.error = 0;
    if (pending)
        pending->Discard();
    int error = 0;
    try {
        auto keep = std::make_unique<KeptText>();
        if (!Rewrite(path, lineEndStyle, progress, keep, pending, error)) {
            out.error = error != 0 ? error : EIO;
            return 0;
        }
        if (out.text.Adopt(keep->text, keep->units * sizeof(char16_t), keep->stamp) && !keep->indexFailed) {
            out.lines.Take(keep->lines);
            out.indexed = true;
        }
        keep->languages.Finish(out.languages, keep->units);
        return 1;
    } catch (const std::bad_alloc&) {
        // Memory ran out on this thread or on one that followed the reading (its threads are joined by now): no
        // text, and no new file left behind.
        if (pending)
            pending->Discard();
        out.text.Close();
        out.lines.RemoveAll();
        out.indexed = false;
        out.languages.RemoveAll();
        out.error = ENOMEM;
        return 0;
    }
}
