// bench_grid_paint [MILLIONS]
// The real wx grid of the view painting a page that holds one huge segment (MILLIONS million characters, 50 when
// not given), under the display of $DISPLAY (run it with scripts/with-display). Writes a file of 4,000 units in the
// loader's layout into a temporary folder, whose unit 2002 has the huge source, loads it and times, in ms:
//   read_whole_ms       the huge cell's whole text read from the model (what editing and the detailed view take)
//   read_shown_ms       the huge cell's text as the grid shows it (cut)
//   first_page_ms       the first page painted (no huge segment on it)
//   page_down_ms        the row window moved to the second page (the huge row on screen) and painted
//   repaint_ms          the second page painted again (best of 5)
//   edit_beside_ms      the huge row's target cell edited, stored and the page painted
// and the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/init.h>

#include "bench/bench_tmxfile.h"
#include "editor/core/document.h"
#include "editor/ui/quillon_view.h"
#include "text/globals.h"
#include "tmx/model.h"

namespace {

double Ms(const std::function<void()>& run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// 4,000 units "s<k>" / "t<k>" in UTF-16LE; unit 2001 (counted from 0) has a source of `huge` characters.
bool WriteFile(const std::string& path, long huge) {
    std::u16string text = u"<body>\r\n";
    for (int k = 0; k < 4000; ++k) {
        std::u16string n;
        for (char c : std::to_string(k))
            n += char16_t(c);
        text += u"<tu>\r\n<tuv lang=\"en\">\r\n<seg>";
        if (k == 2001) {
            const std::u16string piece = u"Lorem ipsum dolor sit amet. ";
            for (long i = 0; i < huge; i += long(piece.size()))
                text += piece;
        } else {
            text += u"s" + n;
        }
        text += u"</seg>\r\n</tuv>\r\n<tuv lang=\"de\">\r\n<seg>t" + n + u"</seg>\r\n</tuv>\r\n</tu>\r\n";
    }
    text += u"</body>\r\n";
    std::ofstream out(path, std::ios::binary);
    out.write("\xFF\xFE", 2);
    out.write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * 2));
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    const long millions = argc > 1 ? std::atol(argv[1]) : 50;
    LibraryStartup();
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "bench_grid_paint: cannot open a display\n");
        return 1;
    }
    const std::string folder = bench::MakeScratchFolder("bench_grid_paint");
    const std::string path = folder + "/huge.tmx";
    if (folder.empty() || !WriteFile(path, millions * 1000000)) {
        std::fprintf(stderr, "bench_grid_paint: cannot write %s\n", path.c_str());
        return 1;
    }
    {
        AppState state{keystore::KeyStore(folder + "/registry")};
        CQuillonDoc doc(state, DocumentPorts{});
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1200, 800));
        auto* view = new CQuillonView(frame, state, nullptr);
        doc.SetView(view);
        view->SetDocument(&doc);
        frame->Show();
        wxTheApp->Yield();
        if (doc.Model().LoadTmx(CStrW{CStrA(path.c_str())}, CStrW(u"en"), CStrW(u"de")) != 1) {
            std::fprintf(stderr, "bench_grid_paint: cannot load %s\n", path.c_str());
            return 1;
        }
        GridView& logic = view->Logic();
        wxWindow* cells = view->Grid()->GetGridWindow();
        auto paint = [&] {
            cells->Refresh();
            cells->Update();
        };
        std::printf("huge segment: %ld million characters\n", millions);
        std::printf("first_page_ms: %.2f\n", Ms([&] {
                        view->OnUpdate(ViewHint::Refill);
                        paint();
                    }));
        std::printf("page_down_ms: %.2f\n", Ms([&] {
                        logic.ShowViewRow(2000);
                        paint();
                    }));
        CStrW text;
        const int hugeRow = 2001 - state.FirstRow + 1;
        std::printf("read_whole_ms: %.2f\n", Ms([&] { logic.CellText(hugeRow, 1, text); }));
        std::printf("  whole text: %d units\n", text.GetLength());
        std::printf("read_shown_ms: %.2f\n", Ms([&] { logic.CellShownText(hugeRow, 1, text); }));
        std::printf("  shown text: %d units\n", text.GetLength());
        double best = 1e9;
        for (int i = 0; i < 5; ++i)
            best = std::min(best, Ms(paint));
        std::printf("repaint_ms: %.2f\n", best);
        std::printf("edit_beside_ms: %.2f\n", Ms([&] {
                        view->Grid()->GetTable()->SetValue(hugeRow - 1, 2, "gross");
                        paint();
                    }));
        frame->Destroy();
        wxTheApp->ProcessIdle();
        doc.Model().Close();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_mb: %.1f\n", double(usage.ru_maxrss) / 1024.0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    wxEntryCleanup();
    return 0;
}
