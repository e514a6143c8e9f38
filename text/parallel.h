// Work shared out among a few threads. The threads are started once and kept: when their work is done they wait
// for the next, so that work started often (an open, a load) does not pay for starting threads each time.
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace parallel_detail {
class Worker;
}

// Runs work(0) ... work(count - 1) at once, work(0) on the calling thread and each other one on a thread of
// its own, and returns when all have returned. Where no thread can be had, the calling thread runs what is
// left in turn. Calls from several threads at once, and calls from inside work, each get threads of their own.
void RunInParallel(size_t count, const std::function<void(size_t)>& work);

// A thread as std::thread gives one (started by the constructor, ended by join, which must be called before
// the object goes, else the destructor joins), taken from the kept threads: join gives the thread back for the
// next work instead of ending it. The constructor throws std::system_error where no thread can be had.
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
            join();
            worker_ = std::exchange(other.worker_, nullptr);
        }
        return *this;
    }
    CPooledThread(const CPooledThread&) = delete;
    CPooledThread& operator=(const CPooledThread&) = delete;
    ~CPooledThread() { join(); }

    bool joinable() const noexcept { return worker_ != nullptr; }
    // Waits until the work has returned (nothing when there is none).
    void join();

  private:
    struct Given {};
    CPooledThread(Given, std::function<void()> work);
    parallel_detail::Worker* worker_ = nullptr;
};
