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
#include "tools/ostrel.h"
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
        if (targetExists) {
            EXPECT_EQ(Read(target), old);
        }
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

// Ostrel with each allocation failing in turn, once and from then on for good, in both directions, over a target
// that exists: the exit status and the target agree in every run. 0 once the recoded file is in place, however little
// could be printed after it ("Done!" is printed only then); 2 with the target as it was. Each source holds what the
// run reports beside its result (a byte that is not UTF-8; a lone surrogate), so its note is made after the recoding.
TEST(OstrelMemoryTest, TheExitStatusAndTheTargetAgreeWhereverMemoryRunsShort) {
    const struct {
        const char* name;
        std::string source;
        const char* switches;
    } cases[] = {
        {"utf8_to_utf16", "<tmx><seg>Gr\xFC\xC3\xBC\xC3\x9F" "e</seg></tmx>", nullptr},
        {"utf16_to_utf8", std::string("\xFF\xFE<\0t\0m\0x\0>\0\x00\xD8<\0/\0t\0m\0x\0>\0", 26), "/U"},
    };
    const ScratchFolder folder;
    const std::string old = "the target as it was";
    struct Run {
        int code = -1;
        std::string out, err;
    };
    for (const auto& c : cases) {
        const std::string source = folder.Write(std::string(c.name) + ".tmx", c.source);
        const std::string target = folder.Path("target.tmx");
        const char* argv[] = {"Ostrel", source.c_str(), target.c_str(), c.switches};
        const int argc = c.switches ? 4 : 3;
        // Output to files of the C library, whose buffers come from malloc, not from the failing allocator.
        const auto run = [&] {
            std::FILE* out = std::tmpfile();
            std::FILE* err = std::tmpfile();
            Run r;
            r.code = RunOstrel(argc, argv, out, err);
            alloc_faults::EndShortage();
            for (auto [file, text] : {std::pair(out, &r.out), std::pair(err, &r.err)}) {
                text->resize(size_t(std::ftell(file)));
                std::rewind(file);
                text->resize(std::fread(text->data(), 1, text->size(), file));
                std::fclose(file);
            }
            return r;
        };
        folder.Write("target.tmx", old);
        const uint64_t start = alloc_faults::AllocationCount();
        const Run whole = run();
        const uint64_t allocations = alloc_faults::AllocationCount() - start;
        ASSERT_EQ(whole.code, 0) << whole.err;
        ASSERT_NE(whole.err, "") << c.name << ": the run has no note to make after the recoding";
        const std::string recoded = Read(target);
        const std::vector<std::string> names = Names(folder.Path());
        for (const bool forGood : {false, true}) {
            int failed = 0, afterTheTarget = 0;
            for (uint64_t k = 1; k <= allocations + 1; ++k) {
                SCOPED_TRACE(std::string(c.name) + (forGood ? ", from allocation " : ", allocation ") +
                             std::to_string(k) + " of " + std::to_string(allocations));
                folder.Write("target.tmx", old);
                Run r;
                bool escaped = false;
                {
                    const FailAllocations fail = forGood ? FailAllocations::FromNth(k) : FailAllocations::Nth(k);
                    try {
                        r = run();
                    } catch (...) {
                        alloc_faults::EndShortage();
                        escaped = true;
                    }
                    failed += fail.Failed() > 0;
                }
                ASSERT_FALSE(escaped) << "an exception left Ostrel";
                const std::string now = Read(target);
                if (r.code == 0) {
                    EXPECT_TRUE(now == recoded) << "exit code 0, but the target is not the recoded file\n" << r.err;
                    afterTheTarget += r.err.find("Not enough memory") != std::string::npos;
                } else {
                    EXPECT_EQ(r.code, 2) << r.err;
                    EXPECT_EQ(now, old) << "exit code " << r.code << ", but the target changed";
                    EXPECT_EQ(r.out.find("Done!"), std::string::npos) << "\"Done!\" with a failure";
                }
                EXPECT_EQ(Names(folder.Path()), names) << "a file was left beside the target";
                if (HasFailure())
                    return;
            }
            EXPECT_GT(failed, 0);
            EXPECT_GT(afterTheTarget, 0) << "memory never ran short after the target was in place";
        }
    }
}

} // namespace
