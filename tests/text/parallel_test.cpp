#include "text/parallel.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/alloc_faults.h"
#include "text/ptrarray.h"

namespace {

// How long a test waits for what would never come if the code were at fault (a hang): far above any slowdown.
constexpr std::chrono::seconds kHang{300};

// Lets count threads through once all of them have arrived; false when they did not all arrive in time (the items
// did not run at once). The limit only ends a meeting that would never happen: minutes, far above what the
// slowest build on a busy machine takes to start a thread.
class Meeting {
  public:
    explicit Meeting(size_t count) : count_(count) {}
    bool Arrive() {
        std::unique_lock<std::mutex> lock(m_);
        if (++arrived_ == count_)
            all_.notify_all();
        return all_.wait_for(lock, kHang, [&] { return arrived_ >= count_; });
    }

  private:
    std::mutex m_;
    std::condition_variable all_;
    size_t arrived_ = 0;
    const size_t count_;
};

// The threads that ran each item of one call, checked to have run all items at once.
std::vector<std::thread::id> RunMeeting(size_t count) {
    std::vector<std::thread::id> ids(count);
    std::vector<int> runs(count, 0);
    Meeting meeting(count);
    std::atomic<bool> met{true};
    RunInParallel(count, [&](size_t k) {
        ids[k] = std::this_thread::get_id();
        ++runs[k];
        if (!meeting.Arrive())
            met = false;
    });
    EXPECT_TRUE(met) << count << " items did not all run at once";
    for (size_t k = 0; k < count; ++k)
        EXPECT_EQ(runs[k], 1) << "item " << k << " of " << count;
    return ids;
}

} // namespace

// Each item runs once, all at once (each waits for all the others), work(0) on the calling thread and every
// other one on a thread of its own; nothing runs for no items.
TEST(RunInParallel, RunsEachItemOnceAtOnceOnThreadsOfTheirOwn) {
    bool ran = false;
    RunInParallel(0, [&](size_t) { ran = true; });
    EXPECT_FALSE(ran);
    for (const size_t count : {1, 2, 4, 9}) {
        const std::vector<std::thread::id> ids = RunMeeting(count);
        EXPECT_EQ(ids[0], std::this_thread::get_id());
        EXPECT_EQ(std::set<std::thread::id>(ids.begin(), ids.end()).size(), count);
    }
}

// The threads are started once: later calls run on the threads an earlier call started.
TEST(RunInParallel, KeepsItsThreadsForLaterCalls) {
    const std::vector<std::thread::id> first = RunMeeting(4);
    const std::set<std::thread::id> started(first.begin() + 1, first.end());
    for (int call = 0; call < 50; ++call) {
        const std::vector<std::thread::id> later = RunMeeting(3);
        for (size_t k = 1; k < later.size(); ++k)
            EXPECT_EQ(started.count(later[k]), 1u) << "call " << call << " item " << k << " on a new thread";
    }
}

// Calls from several threads at once and calls from inside an item each get threads of their own: every item
// of every call still runs at once with the others of its call.
TEST(RunInParallel, CallsAtOnceAndNestedCallsEachGetTheirOwnThreads) {
    std::vector<std::thread> callers;
    std::atomic<int> items{0};
    for (int c = 0; c < 3; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                RunInParallel(3, [&](size_t) {
                    const std::vector<std::thread::id> inner = RunMeeting(3);
                    EXPECT_EQ(std::set<std::thread::id>(inner.begin(), inner.end()).size(), 3u);
                    ++items;
                });
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(items.load(), 3 * 20 * 3);
}

// An exception from the calling thread's item reaches the caller once the other items are done.
TEST(RunInParallel, ThrowsFromTheCallersItemAfterTheOthersEnded) {
    std::atomic<int> ended{0};
    EXPECT_THROW(RunInParallel(4,
                               [&](size_t k) {
                                   if (k == 0)
                                       throw std::runtime_error("item 0");
                                   std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                   ++ended;
                               }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 3);
    RunMeeting(4); // the threads are free again
}

// What an item throws on a thread of its own (memory that cannot be had, mostly) reaches the caller once every
// item has returned, as the caller's own would; it does not end the program. Then the threads are free again.
TEST(RunInParallel, ThrowsWhatAnItemOnAnotherThreadThrewOnceAllEnded) {
    for (const size_t thrower : {size_t(1), size_t(3)}) {
        std::atomic<int> ended{0};
        EXPECT_THROW(RunInParallel(4,
                                   [&](size_t k) {
                                       if (k == thrower)
                                           throw std::bad_alloc();
                                       std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                       ++ended;
                                   },
                                   [] {}),
                     std::bad_alloc);
        EXPECT_EQ(ended.load(), 3);
    }
    RunMeeting(4);
}

// A pooled thread's work that throws: join and join_for throw it on the joining thread, JoinKeeping gives it back,
// and the thread is free for the next work either way; the destructor drops it.
TEST(PooledThread, WhatTheWorkThrowsComesBackToTheThreadThatJoins) {
    CPooledThread a([] { throw std::bad_alloc(); });
    EXPECT_THROW(a.join(), std::bad_alloc);
    EXPECT_FALSE(a.joinable());
    CPooledThread b([] { throw std::runtime_error("b"); });
    EXPECT_THROW(
        {
            while (!b.join_for(std::chrono::milliseconds(10))) {
            }
        },
        std::runtime_error);
    EXPECT_FALSE(b.joinable());
    CPooledThread c([] { throw std::length_error("c"); });
    const std::exception_ptr kept = c.JoinKeeping();
    EXPECT_THROW(std::rethrow_exception(kept), std::length_error);
    { CPooledThread dropped([] { throw std::bad_alloc(); }); }
    CPooledThread next([] {});
    next.join(); // nothing thrown: the error went with the work that threw it
    RunMeeting(3);
}

// Faulting a large block in ahead takes a few threads; where no memory can be had for them, it is left undone (the
// pages fault in as they are written) and the program goes on.
TEST(PrefaultBlock, GoesOnWhenNoMemoryForItsThreadsCanBeHad) {
    const size_t n = size_t(256) << 20;
    void* p = AllocArrayBlock(n, 64);
    {
        const auto fail = alloc_faults::FailAllocations::AtLeast(1);
        PrefaultBlock(p, n);
    }
    static_cast<char*>(p)[n - 1] = 1;
    FreeArrayBlock(p, n, 64);
}

// A pooled thread runs its work with its arguments on another thread; join waits for the work (and what it holds
// is gone by then), a moved thread is joined through its new owner, the destructor joins one never joined, and a
// thread given back runs the next work.
TEST(PooledThread, JoinWaitsForTheWorkAndGivesTheThreadBack) {
    std::atomic<int> sum{0};
    std::thread::id ran;
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    CPooledThread t(
        [&ran, &sum, held = std::move(held)](int a, int b) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ran = std::this_thread::get_id();
            sum += a + b + *held;
        },
        1, 2);
    EXPECT_TRUE(t.joinable());
    CPooledThread moved = std::move(t);
    EXPECT_FALSE(t.joinable());
    moved.join();
    EXPECT_FALSE(moved.joinable());
    EXPECT_EQ(sum.load(), 10);
    EXPECT_NE(ran, std::this_thread::get_id());
    EXPECT_TRUE(watch.expired());
    {
        CPooledThread again([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(std::this_thread::get_id(), ran); // the one thread kept
            ++sum;
        });
    }
    EXPECT_EQ(sum.load(), 11);
    moved.join(); // nothing to wait for
}

// A child made by fork (the tests' runs as another user, a helper program) has none of its parent's kept threads:
// it starts threads of its own, also when the parent's threads were busy or given back as it forked.
TEST(RunInParallel, WorksInAForkedChild) {
    RunMeeting(4); // threads kept in the parent
    CPooledThread busy([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(kHang.count()); // a child that waits on a thread it does not have ends here instead of hanging
        std::atomic<int> runs{0};
        RunInParallel(4, [&](size_t) { ++runs; });
        CPooledThread t([&] { ++runs; });
        t.join();
        _exit(runs == 5 ? 0 : 1);
    }
    busy.join();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    RunMeeting(4); // the parent's threads still serve it
}

namespace {

// The threads of this process.
size_t ThreadCount() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

} // namespace

// Starting a thread waits while other threads fault memory in, so a call has all its threads before any item runs:
// in a process that keeps no threads yet (a child made by fork), no thread is started once the first item has begun.
// KeepThreads starts the threads asked for ahead, and a call then starts none.
TEST(RunInParallel, HasEveryThreadBeforeAnyItemRuns) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(kHang.count());
        const size_t before = ThreadCount();
        std::vector<size_t> seen(9);
        Meeting meeting(9);
        RunInParallel(9, [&](size_t k) {
            seen[k] = ThreadCount();
            meeting.Arrive();
        });
        int failures = 0;
        for (size_t k = 0; k < seen.size(); ++k)
            if (seen[k] != before + 8) {
                std::fprintf(stderr, "item %zu saw %zu threads, not %zu\n", k, seen[k], before + 8);
                ++failures;
            }
        KeepThreads(11);
        const size_t kept = ThreadCount();
        if (kept != before + 11) {
            std::fprintf(stderr, "%zu threads kept, not %zu\n", kept - before, size_t(11));
            ++failures;
        }
        RunInParallel(12, [&](size_t) {});
        if (ThreadCount() != kept) {
            std::fprintf(stderr, "a call of 12 items started a thread beside the 11 kept\n");
            ++failures;
        }
        _exit(failures == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Given a waiting callback, the calling thread calls it while it waits for the other items (and on no other
// thread): here an item that returns only once the caller has waited three times. Nothing waits for items done
// before the caller's own.
TEST(RunInParallel, TheCallerHearsWhileItWaitsForTheOtherItems) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> waited{0};
    std::atomic<bool> elsewhere{false};
    const auto waiting = [&] {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        ++waited;
    };
    std::atomic<bool> slowEnded{false};
    RunInParallel(
        3,
        [&](size_t k) {
            if (k != 2)
                return;
            const auto deadline = std::chrono::steady_clock::now() + kHang;
            while (waited.load() < 3 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            slowEnded = true;
        },
        waiting);
    EXPECT_TRUE(slowEnded.load());
    EXPECT_GE(waited.load(), 3);
    EXPECT_FALSE(elsewhere.load());

    // A pooled thread's join_for: false while the work runs, true (and joined) once it has returned.
    std::atomic<bool> release{false};
    CPooledThread t([&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_FALSE(t.join_for(std::chrono::milliseconds(20)));
    EXPECT_TRUE(t.joinable());
    release = true;
    EXPECT_TRUE(t.join_for(kHang));
    EXPECT_FALSE(t.joinable());
    EXPECT_TRUE(t.join_for(std::chrono::milliseconds(0)));
}
