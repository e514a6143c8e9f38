// The open's reading of a file (PrepareTmxFile) with one of its allocations made to fail, on whatever thread it is
// made (the threads that keep the text and index its lines, write the new file, scan the line ends, or read the
// pieces of a file in the layout): no text and ENOMEM, the file as it was and no new file beside it; or, where the
// failure only put work off, the same text as with memory enough.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/alloc_faults.h"
#include "tests/tmx/tmx_fixture.h"
#include "tmx/rewrite.h"

namespace {

using namespace tmx_test;

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A memory of units units, its tags not yet in the layout (crlf: CR LF line ends).
std::u16string Memory(int units) {
    std::string t = "<?xml version=\"1.0\"?>\r\n<tmx version=\"1.4\"><header srclang=\"en\"></header>\r\n<body>\r\n";
    for (int k = 0; k < units; ++k)
        t += "<tu><tuv xml:lang=\"en\"><seg>Source " + std::to_string(k) + "</seg></tuv>\r\n<tuv xml:lang=\"de\">"
             "<seg>Ziel " + std::to_string(k) + "</seg></tuv></tu>\r\n";
    return FromUtf8(t + "</body>\r\n</tmx>\r\n");
}

struct Read {
    int result = 0;
    int error = 0;
    std::string text;
    size_t lines = 0;
    std::vector<std::string> languages;
};

// PrepareTmxFile with its k-th allocation failing (none for 0).
Read Prepare(const std::string& path, uint64_t k) {
    TmxOpenText out;
    TmxPendingRewrite pending;
    Read r;
    int told = 0;
    const TmxProgress progress = [&](int, int, int) { ++told; };
    {
        std::optional<alloc_faults::FailAllocations> fail;
        if (k > 0)
            fail.emplace(alloc_faults::FailAllocations::Nth(k));
        r.result = PrepareTmxFile(path.c_str(), -1, out, progress, &pending);
    }
    pending.Discard(); // the open that is not opened in the end
    r.error = out.error;
    if (r.result) {
        r.text.assign(static_cast<const char*>(out.text.GetView()), size_t(out.text.GetSize()));
        r.lines = size_t(out.lines.GetCount());
        for (int i = 0; i < out.languages.GetCount(); ++i)
            r.languages.push_back(ToUtf8(U(*out.languages.ElementAt(i))));
    }
    return r;
}

class PrepareNoMemoryTest : public ::testing::TestWithParam<bool> {
  protected:
    void TearDown() override { SetTmxReadingPieces(0, uint64_t(1) << 21); }
};

TEST_P(PrepareNoMemoryTest, EachAllocationFailingOnAnyThreadIsNoMemoryWithTheFileAsItWas) {
    const bool inLayout = GetParam();
    ScratchFolder folder;
    std::string original = Bytes(u"\uFEFF") + Bytes(Memory(300));
    const std::string path = folder.Path("memory.tmx");
    if (inLayout) {
        // The file in the layout, read in pieces on threads of their own.
        WriteFile(path, original);
        ASSERT_EQ(RewriteTmxLayout(path.c_str(), -1), 1);
        original = ReadFile(path);
        SetTmxReadingPieces(4, 256);
    }
    WriteFile(path, original);
    const std::vector<std::string> names = Names(folder.Folder());
    const uint64_t start = alloc_faults::AllocationCount();
    const Read good = Prepare(path, 0);
    const uint64_t allocations = alloc_faults::AllocationCount() - start;
    ASSERT_EQ(good.result, 1);
    ASSERT_EQ(good.languages.size(), 2u);
    const uint64_t stride = std::max<uint64_t>(1, allocations / 150);
    int failures = 0;
    for (uint64_t k = 1; k <= allocations; k += k <= 40 ? 1 : stride) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
        WriteFile(path, original);
        const Read r = Prepare(path, k);
        EXPECT_EQ(ReadFile(path), original);
        EXPECT_EQ(Names(folder.Folder()), names);
        if (r.result == 0) {
            ++failures;
            EXPECT_EQ(r.error, ENOMEM);
            continue;
        }
        EXPECT_EQ(r.text, good.text);
        EXPECT_EQ(r.lines, good.lines);
        EXPECT_EQ(r.languages, good.languages);
    }
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, PrepareNoMemoryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InTheLayoutReadInPieces" : "Rewritten");
                         });

} // namespace
