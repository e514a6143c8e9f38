#include "text/parallel.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace parallel_detail {

// A kept thread that runs one piece of work at a time, as it is given one.
class Worker {
  public:
    // Throws std::system_error when no thread can be had.
    Worker() : process_(getpid()) {
        std::thread thread([this] { Run(); });
        thread.detach();
    }

    void Start(std::function<void()> work) {
        {
            std::lock_guard<std::mutex> lock(m_);
            work_ = std::move(work);
            given_ = true;
            done_ = false;
        }
        cv_.notify_all();
    }
    // Waits until the work is done; what it threw comes back.
    std::exception_ptr Wait() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return done_; });
        return std::exchange(error_, nullptr);
    }
    // The same within limit; false while the work runs.
    bool WaitFor(std::chrono::milliseconds limit, std::exception_ptr& error) {
        std::unique_lock<std::mutex> lock(m_);
        if (!cv_.wait_for(lock, limit, [&] { return done_; }))
            return false;
        error = std::exchange(error_, nullptr);
        return true;
    }
    // The process whose thread it is (a child made by fork has none of its parent's threads).
    pid_t Process() const { return process_; }

  private:
    void Run() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [&] { return given_; });
                given_ = false;
                work = std::move(work_);
                work_ = nullptr;
            }
            // What the work throws (memory that cannot be had, mostly) is kept for the thread that joins it: an
            // exception that left the thread would end the program.
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            work = nullptr; // what the work holds goes before it is reported done
            {
                std::lock_guard<std::mutex> lock(m_);
                error_ = std::move(error);
                done_ = true;
            }
            cv_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::function<void()> work_; // guarded by m_, as the two flags
    std::exception_ptr error_;   // what the last work threw
    bool given_ = false;
    bool done_ = true;
    const pid_t process_;
};

} // namespace parallel_detail

namespace {

using parallel_detail::Worker;

// The threads without work. Workers live as long as the process: a worker waiting for work at exit holds nothing.
// A child made by fork starts with none (its parent's threads are not in it), and with the lock free.
class Pool {
  public:
    static Pool& Get() {
        static Pool* const pool = [] {
            Pool* made = new Pool;
            pthread_atfork(nullptr, nullptr, [] { Get().ForgetInChild(); });
            return made;
        }();
        return *pool;
    }

    // An idle worker, or a new one; throws std::system_error when no thread can be had.
    Worker* Take() {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!idle_.empty()) {
                Worker* w = idle_.back();
                idle_.pop_back();
                return w;
            }
        }
        return new Worker;
    }
    void Give(Worker* w) {
        std::lock_guard<std::mutex> lock(m_);
        (w->Process() == getpid() ? idle_ : gone_).push_back(w);
    }
    // Starts idle workers until count are idle, or no more thread can be had.
    void Keep(size_t count) {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_);
                if (idle_.size() >= count)
                    return;
            }
            Worker* w = nullptr;
            try {
                w = new Worker;
            } catch (const std::system_error&) {
                return;
            } catch (const std::bad_alloc&) {
                return;
            }
            Give(w);
        }
    }

  private:
    // Runs in the child right after fork, on its only thread: the lock may have been held by another thread.
    void ForgetInChild() {
        new (&m_) std::mutex;
        gone_.insert(gone_.end(), idle_.begin(), idle_.end());
        idle_.clear();
    }

    std::mutex m_;
    std::vector<Worker*> idle_;
    std::vector<Worker*> gone_; // workers of the parent process, kept only as memory that is still referred to
};

} // namespace

CPooledThread::CPooledThread(Given, std::function<void()> work) : worker_(Pool::Get().Take()) {
    worker_->Start(std::move(work));
}

void CPooledThread::join() {
    if (const std::exception_ptr error = JoinKeeping())
        std::rethrow_exception(error);
}

std::exception_ptr CPooledThread::JoinKeeping() noexcept {
    if (!worker_)
        return nullptr;
    std::exception_ptr error = worker_->Wait();
    Pool::Get().Give(std::exchange(worker_, nullptr));
    return error;
}

bool CPooledThread::join_for(std::chrono::milliseconds limit) {
    if (!worker_)
        return true;
    std::exception_ptr error;
    if (!worker_->WaitFor(limit, error))
        return false;
    Pool::Get().Give(std::exchange(worker_, nullptr));
    if (error)
        std::rethrow_exception(error);
    return true;
}

void KeepThreads(size_t count) { Pool::Get().Keep(count); }

void RunInParallel(size_t count, const std::function<void(size_t)>& work) { RunInParallel(count, work, nullptr); }

void RunInParallel(size_t count, const std::function<void(size_t)>& work, const std::function<void()>& waiting) {
    if (count == 0)
        return;
    KeepThreads(count - 1);
    // The helpers are joined however this is left (work may throw, here or on a helper's thread: what a helper
    // threw is thrown here once every helper is joined).
    std::vector<CPooledThread> helpers;
    std::exception_ptr error;
    try {
        helpers.reserve(count - 1);
        for (size_t k = 1; k < count; ++k)
            helpers.emplace_back([&work, k] { work(k); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
        // No thread, or no memory for one: the calling thread runs what is left.
    }
    for (size_t k = helpers.size() + 1; k < count; ++k)
        work(k);
    work(0);
    for (CPooledThread& t : helpers) {
        if (waiting) {
            try {
                while (!t.join_for(std::chrono::milliseconds(10)))
                    waiting();
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        if (std::exception_ptr thrown = t.JoinKeeping(); thrown && !error)
            error = std::move(thrown);
    }
    if (error)
        std::rethrow_exception(error);
}
