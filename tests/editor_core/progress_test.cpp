#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "editor/core/app_state.h"
#include "editor/core/command_ids.h"
#include "editor/core/command_states.h"
#include "editor/core/filter_dialogs.h"
#include "editor/core/progress.h"
#include "editor/core/prompts.h"
#include "editor/core/save_as.h"
#include "editor/core/status_text.h"
#include "tests/editor_core/document_fixture.h"
#include "tests/editor_core/fake_ports.h"
#include "tests/editor_core/filter_fixture.h"
#include "tests/scratch_folder.h"

namespace {

TEST(ProgressTest, PercentagesRoundToTheNearest) {
    struct Case {
        int step, total, percent;
    };
    const Case cases[] = {{50, 200, 25}, {1, 3, 33}, {2, 3, 67}, {1, 200, 1}, {1, 201, 0},   {200, 200, 100},
                          {-1, 0, 0},    {-1, 50, 0}, {5, 0, 0},  {7, -3, 0}, {300, 200, 100}, {2147483647, 2147483647, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(ProgressPercent(c.step, c.total), c.percent) << c.step << "/" << c.total;
}

TEST(ProgressTest, ReportsReachThePortAndTheLibraryCallback) {
    RecordingProgress progress;
    ReportProgress(&progress, 50, 200, 1);
    ProgressCallback(&progress)(2, 3, 2);
    ProgressCallback(&progress)(-1, 0, 0);
    EXPECT_EQ(progress.percents, (std::vector<int>{25, 67, 0}));
    ReportProgress(nullptr, 1, 2, 1); // no gauge: nothing happens
    ProgressCallback(nullptr)(1, 2, 1);
}

// Only the final report hides the gauge: a report of a running operation shows at least 1 %, however many rows
// its first step is out of (a 0 would hide the gauge and Stop until the rows reach half a percent).
TEST(ProgressTest, OnlyTheFinalReportHidesTheGauge) {
    struct Case {
        int step, total, flag, percent;
    };
    const Case cases[] = {{1, 201, 1, 1},   {1, 20000, 1, 1},  {0, 500, 1, 1},     {1, 2147483647, 2, 1},
                          {50, 200, 1, 25}, {2, 3, 2, 67},     {99, 100, 1, 99},   {200, 200, 1, 100},
                          {5, 0, 1, 1},     {-1, 0, 0, 0},     {-1, 20000, 0, 0}};
    for (const Case& c : cases) {
        RecordingProgress progress;
        ReportProgress(&progress, c.step, c.total, c.flag);
        ProgressCallback(&progress)(c.step, c.total, c.flag);
        EXPECT_EQ(progress.percents, (std::vector<int>{c.percent, c.percent})) << c.step << "/" << c.total;
        EXPECT_EQ(GaugePercent(c.step, c.total), c.percent) << c.step << "/" << c.total;
    }
}

// A thousand calls within 50 ms: the first paints, the rest wait for the interval, the end paints.
TEST(ProgressThrottleTest, PaintsTheFirstAndLastCallAndAtMostOncePerInterval) {
    FakeClock clock;
    clock.tick = 4294967290u; // the tick count wraps during the run
    ProgressThrottle throttle(clock);
    int paints = 0;
    for (int i = 5; i < 1005; ++i) { // from 1 % to 100 %
        clock.tick = 4294967290u + uint32_t(i * 49 / 1005);
        const bool painted = throttle.ShouldPaint(ProgressPercent(std::min(i, 1000), 1000));
        if (i == 5) {
            EXPECT_TRUE(painted);
        }
        paints += painted;
    }
    EXPECT_EQ(paints, 1);
    EXPECT_TRUE(throttle.ShouldPaint(0)); // the end of the run
    EXPECT_FALSE(throttle.ShouldPaint(0)); // nothing runs any more

    // The same percentage never paints twice; a new one paints once the interval has passed.
    struct Call {
        uint32_t tick;
        int percent;
        bool paints;
    };
    const Call calls[] = {{1000, 5, true},  {1049, 6, false}, {1050, 6, true}, {1200, 6, false},
                          {1201, 7, true},  {1230, 0, true},  {1231, 3, true}, {1232, 4, false}};
    for (const Call& c : calls) {
        clock.tick = c.tick;
        EXPECT_EQ(throttle.ShouldPaint(c.percent), c.paints) << c.tick << " " << c.percent;
    }

    // Input is looked at once per interval, counted from the last paint.
    clock.tick = 1260;
    EXPECT_FALSE(throttle.InputDue());
    clock.tick = 1281;
    EXPECT_TRUE(throttle.InputDue());
    EXPECT_FALSE(throttle.InputDue());
    clock.tick = 1331;
    EXPECT_TRUE(throttle.InputDue());
}

// Replace all and the filters look for a stop request before every row and report after it: the looks at the
// input never keep the gauge from following the work.
TEST(ProgressThrottleTest, LooksAtTheInputDoNotHoldBackTheGauge) {
    FakeClock clock;
    ProgressThrottle throttle(clock);
    std::vector<int> painted;
    for (int row = 0; row < 1000; ++row) { // a millisecond a row
        clock.tick = uint32_t(row);
        throttle.InputDue();
        if (const int percent = ProgressPercent(row + 1, 1000); throttle.ShouldPaint(percent))
            painted.push_back(percent);
    }
    ASSERT_EQ(painted.size(), 20u); // the first call and one a 50 ms interval after it
    EXPECT_EQ(painted.front(), 1);
    EXPECT_EQ(painted[10], 51);
    EXPECT_EQ(painted.back(), 96);
}

// The long operations of a document of 1,000 units, where the first row is 0.1 % of the work: each shows its gauge
// from its first report and hides it only at its end; one that can stop offers Stop before its first report and
// never without the gauge beside it.
class LongOperationGaugeTest : public doc_test::DocFixture {};

TEST_F(LongOperationGaugeTest, EveryOperationShowsItsGaugeFromItsFirstReport) {
    constexpr int kUnits = 1000;
    const std::string filters = scratch.Path("Filters") + "/";
    filter_fixture::WriteFilter(filters, "sources.pat", u"<SrcContains>Source 1");
    const std::string out = scratch.Path("out");
    std::filesystem::create_directory(out);
    dialogs.splitCount = 300;
    struct Operation {
        std::string name;
        bool stops;   // offers Stop while it runs
        bool oneRun;  // one run of the gauge (two files of a monolingual export, or the open's steps, are more)
        std::function<void()> run;
    };
    std::vector<Operation> operations = {
        {"open", true, false, [&] { OpenSample(kUnits); }},
        {"save", false, true, [&] {
             EditTarget(0, u"changed");
             EXPECT_TRUE(doc->OnFileSave());
         }}};
    for (int type = 1; type <= kSaveAsTypeCount; ++type) {
        const std::string name = "save as type " + std::to_string(type);
        operations.push_back({name, false, type != 11, [&, type, name] {
                                  files.Answer({true, doc_test::W(out + "/" + name + ".txt"), type - 1});
                                  doc->OnFileSaveAs();
                              }});
    }
    operations.push_back({"custom filter", true, true, [&] {
                              CustomFilterChooser chooser(state, prompts, &progress, filter_fixture::W(filters));
                              chooser.Fill();
                              EXPECT_EQ(chooser.Apply(0, &doc->Model()), CustomFilterChooser::ApplyResult::FilterOn);
                          }});
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        progress.percents.clear();
        progress.stopAllowed.clear();
        op.run();
        const std::vector<int>& sent = progress.percents;
        if (sent.empty()) {
            ADD_FAILURE() << "no gauge";
            continue;
        }
        EXPECT_GE(sent.front(), 1) << "no gauge at the first report";
        EXPECT_EQ(sent.back(), 0) << "the gauge stayed";
        if (op.oneRun) {
            EXPECT_EQ(std::count(sent.begin(), sent.end(), 0), 1) << "the gauge went before the end";
        }
        if (op.stops) {
            EXPECT_EQ(progress.stopAllowed, (std::vector<bool>{true, false}));
            EXPECT_LT(progress.offeredAt + 1, progress.withdrawnAt) << "no report while Stop was offered";
            // Every report while Stop is offered shows the gauge, but for the last, which may be the final one.
            for (size_t i = progress.offeredAt; i + 1 < progress.withdrawnAt; ++i)
                if (sent[i] == 0) {
                    ADD_FAILURE() << "Stop without a gauge at report " << i - progress.offeredAt;
                    break;
                }
        }
    }
}

// A step of unknown length runs on a thread while the calling thread reports: a fixed percentage (shown before the
// step starts), or a gauge that moves on (and goes at the end) and shows only once the step has taken kIntervalMs:
// no report comes before then, however quick or slow the step is; without a gauge the step simply runs.
TEST(ProgressTest, AStepOfUnknownLengthReportsFromTheCallingThreadWhileItRuns) {
    using Clock = std::chrono::steady_clock;
    class CountingProgress : public Progress {
      public:
        void SetPercent(int percent) override {
            elsewhere |= std::this_thread::get_id() != caller;
            if (percents.empty())
                firstAt = Clock::now();
            percents.push_back(percent);
            reports.fetch_add(1);
        }
        std::thread::id caller = std::this_thread::get_id();
        std::vector<int> percents;
        Clock::time_point firstAt;
        std::atomic<int> reports{0};
        bool elsewhere = false;
    };
    const auto interval = std::chrono::milliseconds(ProgressThrottle::kIntervalMs);
    for (const int percent : {0, 100}) {
        SCOPED_TRACE(percent);
        // A step that lasts until it has been reported on five times. The time limit only ends a step that is never
        // reported on: minutes, far above what a slow machine takes.
        CountingProgress slow;
        bool ran = false;
        int reportsAtStart = -1;
        const auto slowStart = Clock::now();
        RunReportingProgress(&slow, percent, [&] {
            reportsAtStart = slow.reports.load();
            const auto deadline = Clock::now() + std::chrono::minutes(5);
            while (slow.reports.load() < 5 && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ran = true;
        });
        EXPECT_TRUE(ran);
        EXPECT_FALSE(slow.elsewhere);
        ASSERT_GE(slow.percents.size(), 5u);
        if (percent > 0) {
            EXPECT_GE(reportsAtStart, 1) << "a fixed percentage shows before the step starts";
            EXPECT_EQ(std::count(slow.percents.begin(), slow.percents.end(), percent), int(slow.percents.size()));
        } else {
            EXPECT_GE(slow.firstAt - slowStart, interval) << "a moving gauge shown before the interval";
            EXPECT_EQ(slow.percents.back(), 0); // the moving gauge goes
            const std::vector<int> moving(slow.percents.begin(), slow.percents.end() - 1);
            EXPECT_TRUE(std::is_sorted(moving.begin(), moving.end()));
            EXPECT_GE(*std::min_element(moving.begin(), moving.end()), 1);
            EXPECT_LE(*std::max_element(moving.begin(), moving.end()), 99);
        }
        // A step done at once: a moving gauge, if the step (or the thread that runs it) took the interval all the
        // same on a busy machine, comes no sooner and goes at the end.
        CountingProgress quick;
        int value = 0;
        const auto quickStart = Clock::now();
        RunReportingProgress(&quick, percent, [&] { value = 7; });
        EXPECT_EQ(value, 7);
        EXPECT_FALSE(quick.elsewhere);
        if (percent == 0 && !quick.percents.empty()) {
            EXPECT_GE(quick.firstAt - quickStart, interval) << "a gauge shown for a step within the interval";
            EXPECT_EQ(quick.percents.back(), 0);
        }
    }
    int value = 0;
    RunReportingProgress(nullptr, 0, [&] { value = 7; });
    EXPECT_EQ(value, 7);
}

// Where the work stood when memory was said to run short (MemoryRanShort): -1 not said, 0 running, 1 ended.
std::atomic<bool> workEnded{false};
int workWhenSaid = -1;
int shortWords = 0;
void NoteShortWord() {
    ++shortWords;
    if (workWhenSaid < 0)
        workWhenSaid = workEnded.load() ? 1 : 0;
}

// A report that runs out of memory while the step runs ends the reporting, not the step: memory is said to run short
// at once, the gauge is not touched again, and the failure is thrown once the work has returned; the work's own
// failure, where it failed too, is the one thrown.
TEST(ProgressTest, AReportThatRunsOutOfMemoryIsThrownOnceTheWorkHasReturned) {
    struct FailingOnce : Progress {
        void SetPercent(int percent) override {
            if (failed.load())
                ++afterFailure;
            else if (++reports == 2) {
                failed = true;
                throw std::bad_alloc();
            }
        }
        int reports = 0;
        int afterFailure = 0;
        std::atomic<bool> failed{false};
    };
    for (const int percent : {0, 100}) {
        for (const bool workFails : {false, true}) {
            SCOPED_TRACE(std::to_string(percent) + (workFails ? ", the work fails too" : ""));
            FailingOnce gauge;
            workEnded = false;
            workWhenSaid = -1;
            shortWords = 0;
            SetMemoryShortHandler(&NoteShortWord);
            std::string thrown;
            try {
                RunReportingProgress(&gauge, percent, [&] {
                    // Until the gauge has failed (minutes: far above what a slow machine takes), then a while more.
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
                    while (!gauge.failed.load() && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    workEnded = true;
                    if (workFails)
                        throw std::runtime_error("the work's own failure");
                });
            } catch (const std::bad_alloc&) {
                thrown = "memory";
            } catch (const std::runtime_error& e) {
                thrown = e.what();
            }
            SetMemoryShortHandler(nullptr);
            EXPECT_TRUE(gauge.failed.load());
            EXPECT_TRUE(workEnded.load()) << "the failure was thrown before the work returned";
            EXPECT_EQ(thrown, workFails ? "the work's own failure" : "memory");
            EXPECT_EQ(workWhenSaid, 0) << "memory ran short unsaid while the work went on";
            EXPECT_EQ(shortWords, 1);
            EXPECT_EQ(gauge.afterFailure, 0) << "the gauge was touched after it failed";
        }
    }
}

TEST(StatusTextTest, RowRange) {
    ScratchFolder folder;
    AppState s(keystore::KeyStore(folder.Path("registry")));
    EXPECT_EQ(RowRangeText(s), u"");
    s.FirstRow = 2000;
    s.PageRows = 2000;
    s.TotalRows = 5000;
    EXPECT_EQ(RowRangeText(s), u"2001 - 4000 of 5000");
    s.FirstRow = 4000;
    s.PageRows = 1000;
    EXPECT_EQ(RowRangeText(s), u"4001 - 5000 of 5000");
}

TEST(CommandStatesTest, NoDocumentStates) {
    CommandStateTable table;
    table.Check(cmd::kGlobalRemoveXml2, true);
    table.Enable(cmd::kSelectLangPair, false);
    SetNoDocumentStates(table);
    for (int id : cmd::kDocumentCommands)
        EXPECT_FALSE(table.IsEnabled(id)) << id;
    EXPECT_FALSE(table.IsEnabled(cmd::kFilterOff));
    EXPECT_TRUE(table.IsEnabled(cmd::kSelectLangPair));
    EXPECT_TRUE(table.IsEnabled(cmd::kFileOpen));
    EXPECT_FALSE(table.IsChecked(cmd::kGlobalRemoveXml2));
    EXPECT_FALSE(table.IsShown(cmd::kFilterCustom));
    EXPECT_TRUE(table.IsShown(cmd::kFileSave));
}

TEST(ScriptedPromptsTest, AnswersFromTheScript) {
    ScriptedPrompts prompts;
    prompts.Expect(PromptKind::YesNoCancel, u"Do you want to save changes to a.tmx?", PromptAnswer::Cancel)
        .Expect(PromptKind::Failure, u"Nothing to do!");
    EXPECT_EQ(prompts.AskYesNoCancel(u"Do you want to save changes to a.tmx?"), PromptAnswer::Cancel);
    prompts.Fail(u"Nothing to do!");
    EXPECT_EQ(prompts.ShownPrompts().size(), 2u);
}

} // namespace
