#include "text/parallel.h"

#include <system_error>
#include <thread>
#include <vector>

void RunInParallel(size_t count, const std::function<void(size_t)>& work) {
    std::vector<std::thread> helpers;
    try {
        for (size_t k = 1; k < count; ++k)
            helpers.emplace_back(work, k);
    } catch (const std::system_error&) {
        for (size_t k = helpers.size() + 1; k < count; ++k)
            work(k);
    }
    if (count > 0) work(0);
    for (std::thread& t : helpers)
        t.join();
}
