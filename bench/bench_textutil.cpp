// Throughput of the text utilities on segment-like text: decoding named character references (one pass), tag
// removal, and loading and atomically saving a UTF-16 file. Figures are MB of UTF-16 text per second, best of
// three runs.
#include "text/files.h"
#include "text/textutil.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

CStrW MakeText(size_t units) {
    static const char16_t* const words[] = {u"the ",      u"&lt;b&gt;", u"memory ", u"&amp;lt; ", u"unit ",
                                            u"&eacute;t", u"<ph/> ",    u"file ",   u"&nbsp;",   u"text, "};
    CStrW out;
    uint32_t x = 12345;
    while (static_cast<size_t>(out.GetLength()) < units) {
        x = x * 1103515245u + 12345u;
        out.Append(words[(x >> 8) % 10]);
    }
    return out;
}

double BestSeconds(const std::function<void()>& setup, const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        setup();
        auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main() {
    const CStrW text = MakeText(50u << 20); // 100 MB of UTF-16
    const double mb = text.GetLength() * 2.0 / 1e6;
    CStrW work;
    std::printf("decode_character_references: %.0f MB/s\n",
                mb / BestSeconds([&] { work = text; }, [&] { DecodeCharacterReferences(work); }));
    std::printf("remove_tags: %.0f MB/s\n", mb / BestSeconds([&] { work = text; }, [&] { RemoveTags(work); }));

    char folder[] = "/tmp/bench-textutil-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    std::string path = std::string(folder) + "/f.txt";
    CStrW wpath;
    for (char c : path)
        wpath.Append(static_cast<char16_t>(c));
    std::printf("save_text_file: %.0f MB/s\n",
                mb / BestSeconds([] {}, [&] { SaveTextFileW(wpath.GetBuffer(), text); }));
    std::printf("load_text_file: %.0f MB/s\n",
                mb / BestSeconds([] {}, [&] { LoadTextFileW(work, wpath.GetBuffer()); }));
    ::unlink(path.c_str());
    ::rmdir(folder);
    return 0;
}
