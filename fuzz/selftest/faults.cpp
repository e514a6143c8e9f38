// A target that fails on purpose, in the way FUZZ_SELFTEST_FAULT names, on every input of at least one byte: the
// fuzz stage must fail on it with the fault's own report, and the command it prints must replay that report.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
volatile int gSink;
void* volatile gBlock; // a block the compiler cannot leave out
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* fault = std::getenv("FUZZ_SELFTEST_FAULT");
    if (size == 0 || fault == nullptr)
        return 0;
    const std::string_view kind(fault);
    if (kind == "crash") {
        char* bytes = static_cast<char*>(std::malloc(size));
        std::memcpy(bytes, data, size);
        gSink = bytes[size]; // one byte past the block
        std::free(bytes);
    } else if (kind == "undefined") {
        int n = INT_MAX - 1;
        n += data[0] + 2; // a signed int that overflows
        gSink = n;
    } else if (kind == "timeout") {
        for (;;)
            sleep(1);
    } else if (kind == "leak") {
        gSink = *static_cast<char*>(std::malloc(size + 1)) = 1; // never freed
    } else if (kind == "oom") {
        gBlock = std::malloc(size_t(3) << 30); // above the stage's limit of 2 GB
        std::free(gBlock);
    }
    return 0;
}
