// The real quillon program with a settings store that is damaged, unreadable or locked by another process.
#include <atomic>
#include <thread>

#include "tests/quillon_gui/quillon_fixture.h"
#include "tests/store_faults.h"

namespace {

class QuillonSettingsTest : public QuillonProcessTest {};

// Counts the looks, every few milliseconds from its making until Stop, that find the program's main thread in a
// timed sleep: the pauses between the key store's tries for a held lock, the only place where it sleeps. A wait
// for the lock is seen however slowly the machine runs, and Sleeping() is a time it surely spent in those pauses.
class LockWaitWatch {
  public:
    explicit LockWaitWatch(pid_t pid) : pid_(pid), thread_([this] { Run(); }) {}
    ~LockWaitWatch() { Stop(); }
    // Stops looking; the number of looks that found the sleep.
    int Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return asleep_;
    }
    // After Stop: from the end of the first look that found the sleep to the start of the last one. The program
    // slept at a moment of each look, so it spent at least this long between its first and last pause, however
    // late the looks ran on a busy machine.
    std::chrono::steady_clock::duration Sleeping() const {
        return asleep_ > 1 ? lastStart_ - firstEnd_ : std::chrono::steady_clock::duration{};
    }

  private:
    void Run() {
        while (!stop_) {
            const auto start = std::chrono::steady_clock::now();
            const bool asleep = MainThreadWait(pid_).find("nanosleep") != std::string::npos;
            const auto end = std::chrono::steady_clock::now();
            if (asleep) {
                if (asleep_++ == 0)
                    firstEnd_ = end;
                lastStart_ = start;
            }
            std::this_thread::sleep_for(5ms);
        }
    }
    const pid_t pid_;
    std::atomic<bool> stop_{false};
    std::atomic<int> asleep_{0};
    std::chrono::steady_clock::time_point firstEnd_, lastStart_; // read once the thread has ended
    std::thread thread_; // made last, once what it uses is there
};

// A damaged store is said before the window opens, kept beside the store, and Exit writes fresh settings; the
// same for a store the user may not read (Quillon started as another user).
TEST_F(QuillonSettingsTest, ADamagedSettingsStoreIsSaidKeptAndWrittenAfresh) {
    const std::string folder = folder_.Path("registry");
    const std::string store = folder + "/registry.dat";
    const struct {
        bool asNobody;
        std::string reason;
    } cases[] = {{false, "it is not a settings store"}, {true, "Permission denied"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        folder_.Write("registry/registry.dat", "garbage that is no store");
        if (c.asNobody) {
            ASSERT_EQ(chmod(store.c_str(), 0), 0);
            for (const std::string& p : {folder_.Path(), folder, folder_.Path("home")})
                ASSERT_EQ(chmod(p.c_str(), 0777), 0);
            launcher_ = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        }
        StartQuillon();
        const std::string box = WaitForWindow("Quillon");
        ASSERT_FALSE(box.empty()) << "no message";
        EXPECT_EQ(MessageText(box), "Quillon's settings in " + store + " could not be read (" + c.reason +
                                        "). It starts with its default settings; the damaged file was kept as " +
                                        store + ".damaged.");
        Keys(box, {"Return"});
        const std::string frame = WaitForWindow("Quillon", box);
        ASSERT_FALSE(frame.empty()) << "no main window";
        Keys(frame, {"alt+f", "x"});
        EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));

        EXPECT_EQ(ReadFile(store + ".damaged"), "garbage that is no store");
        uint32_t version = 0;
        std::u16string src;
        EXPECT_EQ(Store().ReadDword(RootKey::CurrentUser, kSettings, u"Version", &version), keystore::Status::Ok);
        EXPECT_EQ(version, 9u);
        EXPECT_EQ(Store().ReadString(RootKey::CurrentUser, kSettings, u"SrcLang", &src), keystore::Status::Ok);
        EXPECT_EQ(src, u"EN-US");
    }
}

// While another process holds the store's lock, Exit waits for it five seconds, says that the settings were not
// saved and why, and ends: a user who reads the message longer than the wait meets no second wait or message.
TEST_F(QuillonSettingsTest, ExitWithTheStoreLockedSaysSoAndEnds) {
    StartQuillon();
    const std::string frame = WaitForWindow("Quillon");
    ASSERT_FALSE(frame.empty()) << "no main window";
    const std::string before = ReadFile(folder_.Path("registry/registry.dat"));
    LockHolder holder(folder_.Path("registry"));
    ASSERT_TRUE(holder.Held());

    LockWaitWatch firstWait(quillon_->Pid());
    const auto start = std::chrono::steady_clock::now();
    Keys(frame, {"alt+f", "x"});
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "no message";
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GT(firstWait.Stop(), 0) << "the wait for the lock was not seen";
    // Five seconds of the program's own clock: the message cannot come sooner, and the pauses end by then (a
    // busy machine may show the message later, never make the pauses longer).
    EXPECT_GE(waited, 4s);
    EXPECT_LT(firstWait.Sleeping(), 5500ms) << "the wait for the lock went on past five seconds";
    EXPECT_EQ(MessageText(box), "Quillon's settings were not saved in " + folder_.Path("registry/registry.dat") +
                                    " (another program kept it locked for 5 seconds).");
    std::this_thread::sleep_for(6s); // the user reads the message
    LockWaitWatch afterAnswer(quillon_->Pid());
    Keys(box, {"Return"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    EXPECT_EQ(afterAnswer.Stop(), 0) << "Exit waited again";
    EXPECT_EQ(ReadFile(folder_.Path("registry/registry.dat")), before);
}

// Hearthclear as a user: Yes on a damaged store moves it aside and says so; Yes on a store in a folder the user
// may not change says why and ends with code 1, leaving the store as it was.
TEST_F(QuillonSettingsTest, HearthclearSaysWhatItDidOrWhyItCouldNot) {
    const std::string folder = folder_.Path("registry");
    const std::string store = folder + "/registry.dat";
    const struct {
        bool damaged;
        std::string message;
        int code;
    } cases[] = {
        {true,
         "Quillon's settings in " + store +
             " could not be read (it is not a settings store). They were reset: the damaged file was moved aside to " +
             store + ".damaged, and Quillon starts with its default settings.",
         0},
        {false, "Quillon's settings in " + store + " could not be reset (Permission denied).", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove_all(folder);
        ASSERT_EQ(Store().WriteDword(RootKey::CurrentUser, kSettings, u"Version", 9), keystore::Status::Ok);
        if (c.damaged)
            folder_.Write("registry/registry.dat", "damaged");
        const std::string before = ReadFile(store);
        // The user's own store, in a folder the user may change or not.
        ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
        for (const auto& e : std::filesystem::directory_iterator(folder))
            ASSERT_EQ(chown(e.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.damaged ? 0700 : 0500), 0);
        ChildProcess hearthclear({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                  std::string(QUILLON_BUILD_DIR) + "/tools/hearthclear"},
                                 env_);
        ASSERT_TRUE(hearthclear.Started());
        const std::string question = WaitForWindow("Hearthclear");
        ASSERT_FALSE(question.empty()) << "no question";
        Keys(question, {"Return"});
        const std::string box = WaitForWindow("Hearthclear", question);
        ASSERT_FALSE(box.empty()) << "no message";
        EXPECT_EQ(MessageText(box), c.message);
        Keys(box, {"Return"});
        EXPECT_EQ(hearthclear.Wait(20s), std::optional<int>(c.code));
        EXPECT_EQ(ReadFile(c.damaged ? store + ".damaged" : store), before);
        chmod(folder.c_str(), 0700);
    }
}

} // namespace

