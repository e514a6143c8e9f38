// The recoding with each of its allocations made to fail in turn, and with memory that stays short from that
// allocation on until the recoding hands back what the program keeps aside (MemoryRanShort): it recodes the file
// whole, or says "Not enough memory to recode ..." with the target as it was and nothing left beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/memory_room.h"
#include "tests/alloc_faults.h"
#include "tests/scratch_folder.h"
#include "tools/recode.h"

namespace fs = std::filesystem;
using alloc_faults::FailAllocations;

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether MemoryRanShort was said, and whether the shortage is to end with it (as the program's room is handed back).
bool ranShort = false;
bool endsShortage = false;
void NoteRanShort() {
    ranShort = true;
    if (endsShortage)
        alloc_faults::EndShortage();
}

struct Direction {
    const char* name;
    int direction;
    std::string source;
};

const Direction kDirections[] = {
    {"utf8_to_utf16", RecodeUtf8ToUtf16, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tmx><seg>Grüße</seg></tmx>\n"},
    {"utf16_to_utf8", RecodeUtf16ToUtf8,
     std::string("\xFF\xFE<\0t\0m\0x\0>\0\xFC\0<\0/\0t\0m\0x\0>\0", 26)},
};

class RecodeMemoryTest : public ::testing::TestWithParam<std::tuple<int, bool, bool>> {};

TEST_P(RecodeMemoryTest, EachAllocationFailingRecodesWholeOrSaysSoLeavingTheTarget) {
    const Direction& d = kDirections[std::get<0>(GetParam())];
    const bool targetExists = std::get<1>(GetParam());
    const bool staysShort = std::get<2>(GetParam());
    const ScratchFolder folder;
    const std::string source = folder.Write("source.tmx", d.source);
    const std::string target = folder.Path("target.tmx");
    const std::string old = "the target as it was";

    // What the recoding makes with memory enough, and how many allocations it makes.
    ASSERT_TRUE(RecodeFile(source, target, d.direction).ok);
    const std::string recoded = Read(target);
    fs::remove(target);
    if (targetExists)
        folder.Write("target.tmx", old);
    const std::vector<std::string> before = Names(folder.Path());
    const uint64_t start = alloc_faults::AllocationCount();
    ASSERT_TRUE(RecodeFile(source, target, d.direction).ok);
    const uint64_t allocations = alloc_faults::AllocationCount() - start;
    ASSERT_GT(allocations, 0u);

    int saidShort = 0;
    struct Handler {
        explicit Handler(bool endsIt) {
            endsShortage = endsIt;
            SetMemoryShortHandler(&NoteRanShort);
        }
        ~Handler() { SetMemoryShortHandler(nullptr); }
    } handler(staysShort);
    for (uint64_t k = 1; k <= allocations + 1; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
        fs::remove(target);
        if (targetExists)
            folder.Write("target.tmx", old);
        ranShort = false;
        RecodeResult result;
        bool escaped = false;
        {
            const FailAllocations fail = staysShort ? FailAllocations::FromNth(k) : FailAllocations::Nth(k);
            try {
                result = RecodeFile(source, target, d.direction);
            } catch (...) {
                escaped = true;
            }
            alloc_faults::EndShortage();
        }
        ASSERT_FALSE(escaped) << "an exception left the recoding";
        if (result.ok) {
            EXPECT_TRUE(Read(target) == recoded) << "the target is not whole";
            continue;
        }
        ++saidShort;
        EXPECT_TRUE(ranShort) << "memory ran short unsaid";
        EXPECT_EQ(result.reason, "Not enough memory to recode \"" + source + "\".");
        EXPECT_EQ(Names(folder.Path()), before) << "a file was left beside the target, or the target made";
        if (targetExists)
            EXPECT_EQ(Read(target), old);
    }
    EXPECT_GT(saidShort, 0) << "no allocation of the recoding was ever said to fail";
}

INSTANTIATE_TEST_SUITE_P(Runs, RecodeMemoryTest,
                         ::testing::Combine(::testing::Range(0, 2), ::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool, bool>>& info) {
                             return std::string(kDirections[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "_over_a_target" : "_to_a_new_target") +
                                    (std::get<2>(info.param) ? "_memory_staying_short" : "_one_allocation");
                         });

} // namespace
