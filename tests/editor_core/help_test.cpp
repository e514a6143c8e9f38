#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <thread>

#include "editor/core/help.h"
#include "tests/editor_core/fake_ports.h"
#include "tests/scratch_folder.h"
#include "tests/store_faults.h"
#include "text/packed.h"

namespace {

// A raw (uncompressed) blob of the bytes.
std::vector<uint64_t> MakeBlob(std::string_view bytes) {
    std::vector<uint64_t> storage(2 + bytes.size() / 8);
    BlobHeader header{uint32_t(bytes.size()), uint32_t(bytes.size() + 8)};
    std::memcpy(storage.data(), &header, sizeof header);
    std::memcpy(reinterpret_cast<char*>(storage.data()) + 8, bytes.data(), bytes.size());
    return storage;
}
const BlobHeader* Blob(const std::vector<uint64_t>& storage) {
    return reinterpret_cast<const BlobHeader*>(storage.data());
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets environment variables for one test and puts them back afterwards.
class EnvGuard {
  public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(HelpTest, FolderIsHomeOrTheTemporaryFolder) {
    EnvGuard env;
    env.Set("HOME", "/home/someone");
    EXPECT_EQ(HelpFolder(), "/home/someone");
    env.Set("HOME", nullptr);
    env.Set("TMPDIR", "/var/tmp");
    EXPECT_EQ(HelpFolder(), "/var/tmp");
    env.Set("TMPDIR", nullptr);
    EXPECT_EQ(HelpFolder(), "/tmp");
}

TEST(HelpTest, WritesTheDocumentWithoutItsByteOrderMark) {
    ScratchFolder folder;
    auto blob = MakeBlob("\xEF\xBB\xBF{\\rtf1 Help}");
    folder.Write("Quillon_help.rtf", "an older copy that is longer than the new one");
    // A folder given with its trailing separator gets no second one.
    const std::string path = WriteHelpDocument(Blob(blob), folder.Path() + "/", kGeneralHelpName);
    EXPECT_EQ(path, folder.Path("Quillon_help.rtf"));
    EXPECT_EQ(Read(path), "{\\rtf1 Help}");
    EXPECT_EQ(WriteHelpDocument(Blob(blob), folder.Path("missing"), kGeneralHelpName), "");
}

TEST(HelpTest, OpensThroughTheOpenerWithThePathAsOneArgument) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Path("bin"));
    std::filesystem::create_directory(folder.Path("home dir"));
    // A stand-in opener that records its arguments, one per line.
    const std::string opener = folder.Write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\nmv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
    chmod(opener.c_str(), 0755);
    EnvGuard env;
    env.Set("PATH", (folder.Path("bin") + ":/usr/bin:/bin").c_str());
    env.Set("HOME", folder.Path("home dir").c_str());

    auto blob = MakeBlob("{\\rtf1 Guide}");
    const std::string path = ShowHelpDocument(Blob(blob), kFilterFormatGuideName);
    EXPECT_EQ(path, folder.Path("home dir/template_syntax.rtf"));
    EXPECT_EQ(Read(path), "{\\rtf1 Guide}");
    // The opener runs on its own: its record is waited for (minutes only end a wait for an opener never started).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(folder.Path("bin/args")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(folder.Path("bin/args"))) << "the opener was not run";
    EXPECT_EQ(Read(folder.Path("bin/args")), path + "\n");
}

// Without an opener the document is still written, and the message gives its whole path, so that the user can
// open it with a program of their own; a folder that refuses it is told as with an opener.
TEST(HelpTest, WithoutAnOpenerTheDocumentIsWrittenAndNamedByItsWholePath) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Path("home"));
    EnvGuard env;
    env.Set("PATH", folder.Path().c_str());
    env.Set("HOME", folder.Path("home").c_str());
    auto blob = MakeBlob("\xEF\xBB\xBF{\\rtf1 Help}");
    std::vector<std::string> told;
    const auto tell = [&](const CStrW& m) { told.push_back(ToUtf8(m)); };
    EXPECT_EQ(ShowHelpDocument(Blob(blob), kGeneralHelpName, tell), "");
    const std::string written = folder.Path("home/Quillon_help.rtf");
    EXPECT_EQ(Read(written), "{\\rtf1 Help}");
    EXPECT_EQ(told, std::vector<std::string>{"No viewer could be started for the help file " + written +
                                             " (xdg-open was not found)."});

    told.clear();
    env.Set("HOME", folder.Path("missing").c_str());
    EXPECT_EQ(ShowHelpDocument(Blob(blob), kFilterFormatGuideName, tell), "");
    EXPECT_EQ(told, std::vector<std::string>{"The help file " + folder.Path("missing/template_syntax.rtf") +
                                             " could not be written (No such file or directory)."});
}

// An opener that finds no viewer ends with a failure: the user is told, naming the written file; one that
// succeeds says nothing. A home folder that refuses the file is told with the reason.
TEST(HelpTest, AFailedOpenerOrAnUnwritableFolderIsTold) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Path("bin"));
    std::filesystem::create_directory(folder.Path("home"));
    EnvGuard env;
    env.Set("PATH", folder.Path("bin").c_str());
    env.Set("HOME", folder.Path("home").c_str());
    const std::string written = folder.Path("home/Quillon_help.rtf");
    const struct {
        const char* script; // the opener's body
        std::string told;   // empty: nothing
    } cases[] = {
        {"exit 0", ""},
        {"exit 3", "No viewer could be started for the help file " + written + " (xdg-open ended with status 3)."},
        {"kill -KILL $$",
         "No viewer could be started for the help file " + written + " (xdg-open was ended by signal 9)."},
    };
    auto blob = MakeBlob("{\\rtf1 Help}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string opener = folder.Write("bin/xdg-open", std::string("#!/bin/sh\n") + c.script + "\n");
        chmod(opener.c_str(), 0755);
        // The message comes on the thread that waits for the opener, which may outlive this case: what it tells
        // is shared with it.
        struct Heard {
            std::mutex mutex;
            std::condition_variable said;
            std::vector<std::string> told;
        };
        const auto heard = std::make_shared<Heard>();
        const std::string path = ShowHelpDocument(Blob(blob), kGeneralHelpName, [heard](const CStrW& m) {
            std::lock_guard<std::mutex> lock(heard->mutex);
            heard->told.push_back(ToUtf8(m));
            heard->said.notify_all();
        });
        EXPECT_EQ(path, written);
        // A failed opener's message comes once the opener has ended; after one that succeeds, nothing comes (the
        // opener ends at once).
        std::unique_lock<std::mutex> lock(heard->mutex);
        if (c.told.empty())
            heard->said.wait_for(lock, std::chrono::seconds(1), [&] { return !heard->told.empty(); });
        else
            heard->said.wait(lock, [&] { return !heard->told.empty(); });
        EXPECT_EQ(heard->told, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
    }

    // Run as another user, since root writes anyway.
    for (const std::string& p : {folder.Path(), folder.Path("bin")})
        chmod(p.c_str(), 0755);
    chmod(folder.Path("home").c_str(), 0555);
    const std::string refused =
        "The help file " + folder.Path("home/template_syntax.rtf") + " could not be written (Permission denied).";
    EXPECT_TRUE(AsNobody([&] {
        std::vector<std::string> said;
        const std::string path =
            ShowHelpDocument(Blob(blob), kFilterFormatGuideName, [&](const CStrW& m) { said.push_back(ToUtf8(m)); });
        return path.empty() && said == std::vector<std::string>{refused};
    }));
    chmod(folder.Path("home").c_str(), 0755);
}

} // namespace
