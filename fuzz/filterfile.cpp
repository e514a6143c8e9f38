// Arbitrary bytes as a filter file (through a scratch file): the editor's text and the run's lines, whatever the
// bytes' encoding. The lines are the text's lines, and the text holds no more units than the file has bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "filters/filterfiles.h"
#include "text/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* dir = getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_filterfileXXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return 0;
    const bool written = size == 0 || write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written) {
        const CStrW widePath{CStrA(path.c_str())};
        CStrW text;
        const int loaded = LoadFilterText(widePath, text);
        if ((loaded == 0 && !text.IsEmpty()) || uint64_t(text.GetLength()) > size)
            abort();
        CItemList lines, expected;
        if (ReadFilterLines(widePath, lines) != SplitTextLines(expected, text))
            abort();
    }
    unlink(path.c_str());
    return 0;
}
