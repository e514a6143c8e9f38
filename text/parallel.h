// Work shared out among a few threads. The threads are started once and kept: when their work is done they wait
// for the next, so that work started often (an open, a load) does not pay for starting threads each time.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace parallel_detail {
class Worker;
}

// Runs work(0) ... work(count - 1) at once, work(0) on the calling thread and each other one on a thread of
// its own, and returns when all have returned. Where no thread can be had, the calling thread runs what is
// left in turn. Calls from several threads at once, and calls from inside work, each get threads of their own.
// Every thread is had before any work starts (see KeepThreads). What work throws on any thread (memory that cannot
// be had) is thrown on the calling thread once every thread has returned (the first one, when several threw).
void RunInParallel(size_t count, const std::function<void(size_t)>& work);
// The same; once work(0) has returned, the calling thread calls waiting() every few milliseconds until the others
// have returned too (a caller that reports its progress goes on reporting while it waits).
void RunInParallel(size_t count, const std::function<void(size_t)>& work, const std::function<void()>& waiting);

// Makes sure that at least count kept threads are waiting for work, starting the missing ones now (as many as can
// be had). Starting a thread maps its stack, which waits while other threads fault memory in: work that starts
// threads beside such threads has them ready before the faulting starts.
void KeepThreads(size_t count);

// A thread as std::thread gives one (started by the constructor, ended by join, which must be called before
// the object goes, else the destructor joins), taken from the kept threads: join gives the thread back for the
// next work instead of ending it. The constructor throws std::system_error where no thread can be had. What the
// work throws does not end the program, as it would on a std::thread: it is kept and thrown by join (or join_for)
// on the thread that joins, as std::future::get does; a thread joined by the destructor or by a move onto it drops
// it.
class CPooledThread {
  public:
    CPooledThread() noexcept = default;
    template <typename F, typename... Args>
        requires(!std::is_same_v<std::decay_t<F>, CPooledThread>)
    explicit CPooledThread(F&& f, Args&&... args)
        : CPooledThread(Given{}, std::function<void()>([f = std::forward<F>(f), ... args = std::forward<Args>(args)]() mutable {
              f(args...);
          })) {}
    CPooledThread(CPooledThread&& other) noexcept : worker_(std::exchange(other.worker_, nullptr)) {}
    CPooledThread& operator=(CPooledThread&& other) noexcept {
        if (this != &other) {
            JoinKeeping();
            worker_ = std::exchange(other.worker_, nullptr);
        }
        return *this;
    }
    CPooledThread(const CPooledThread&) = delete;
    CPooledThread& operator=(const CPooledThread&) = delete;
    ~CPooledThread() { JoinKeeping(); }

    bool joinable() const noexcept { return worker_ != nullptr; }
    // Waits until the work has returned (nothing when there is none); throws what the work threw.
    void join();
    // Waits up to limit for the work to return; true (and joined) when it has, or when there is none. Throws what
    // the work threw once it is joined.
    bool join_for(std::chrono::milliseconds limit);
    // join, giving back what the work threw (null when it returned) instead of throwing it.
    std::exception_ptr JoinKeeping() noexcept;

  private:
    struct Given {};
    CPooledThread(Given, std::function<void()> work);
    parallel_detail::Worker* worker_ = nullptr;
};
