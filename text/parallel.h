// Work shared out among a few threads.
#pragma once

#include <cstddef>
#include <functional>

// Runs work(0) ... work(count - 1) at once, work(0) on the calling thread and each other one on a thread of
// its own, and returns when all have returned. Where no thread can be had, the calling thread runs what is
// left in turn.
void RunInParallel(size_t count, const std::function<void(size_t)>& work);
