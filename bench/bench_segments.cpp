// bench_segments [UNITS]
// Cost of reading segment texts from a loaded model: plain segments, segments with RTF codes removed and with
// two levels of XML tags removed (each cleaned on every read), and the all-rows removal commands. Figures are
// nanoseconds per read (best of three passes over every row) and milliseconds per command.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "text/globals.h"
#include "tmx/model.h"

namespace {

double BestSeconds(const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// A file in the loader's line layout: sources carry RTF codes, targets inline tags and references.
std::u16string MakeFile(int units) {
    std::u16string text = u"\uFEFF<tmx>\r\n<body>\r\n";
    for (int i = 0; i < units; ++i) {
        const std::u16string n = std::u16string(u"unit ") + char16_t(u'a' + i % 26);
        text += u"<tu>\r\n<tuv xml:lang=\"en\">\r\n<seg>{\\rtf1 {\\b Press} the \\i " + n +
                u"\\i0  button to save {\\f2 C:\\\\files\\{1\\}} now.}</seg>\r\n</tuv>\r\n";
        text += u"<tuv xml:lang=\"de\">\r\n<seg>Klicken Sie <bpt i=\"1\">&lt;b&gt;</bpt>" + n +
                u"<ept i=\"1\">&lt;/b&gt;</ept> &amp; <ph x=\"1\"/> speichern .</seg>\r\n</tuv>\r\n</tu>\r\n";
    }
    return text + u"</body>\r\n</tmx>\r\n";
}

} // namespace

int main(int argc, char** argv) {
    LibraryStartup();
    const int units = argc > 1 ? std::atoi(argv[1]) : 200000;
    char path[] = "/tmp/bench-segments-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 1;
    const std::u16string text = MakeFile(units);
    const size_t bytes = text.size() * 2;
    if (write(fd, text.data(), bytes) != ssize_t(bytes))
        return 1;
    close(fd);

    CTmxModel model;
    if (!model.LoadTmx(CStrW(CStrA(path)), CStrW(u"en"), CStrW(u"de")) || model.GetRowCount() != units) {
        std::fprintf(stderr, "load failed\n");
        unlink(path);
        return 1;
    }
    CStrW out;
    size_t sink = 0;
    auto perRead = [&](bool target) {
        return BestSeconds([&] {
                   for (int r = 0; r < units; ++r) {
                       target ? model.GetRowTargetText(r, out) : model.GetRowSourceText(r, out);
                       sink += size_t(out.GetLength());
                   }
               }) *
               1e9 / units;
    };
    std::printf("read_plain_source: %.0f ns\n", perRead(false));
    std::printf("read_plain_target: %.0f ns\n", perRead(true));
    const double removeRtf = BestSeconds([&] { model.RemoveRtfAllRows(); });
    const double removeXml = BestSeconds([&] { model.RemoveXmlAllRows(2); });
    std::printf("remove_rtf_all_rows: %.1f ms\n", removeRtf * 1e3);
    std::printf("remove_xml_all_rows: %.1f ms\n", removeXml * 1e3);
    std::printf("read_rtf_removed_source: %.0f ns\n", perRead(false));
    std::printf("read_xml2_removed_target: %.0f ns\n", perRead(true));
    std::printf("rows: %d\n", units);
    model.Close();
    unlink(path);
    return sink == 0;
}
