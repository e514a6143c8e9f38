// The end-to-end tests' fixture: the window-test fixture with screenshots of the steps, which a failed test
// keeps (with the files it names, beside the screen at the failure) in output/<test name>/ of the build folder.
#pragma once

#include <cstdio>
#include <iostream>
#include <pwd.h>
#include <sys/stat.h>

#include "tests/quillon_gui/quillon_fixture.h"

namespace {

class QuillonE2eTest : public QuillonProcessTest {
  protected:
    void TearDown() override {
        if (HasFailure()) {
            const std::string out = FailureFolder();
            std::filesystem::create_directories(out);
            std::vector<std::string> keep = shots_;
            for (const std::string& written : written_)
                if (std::filesystem::exists(folder_.Path(written)))
                    keep.push_back(folder_.Path(written));
            for (const std::string& file : keep)
                std::filesystem::copy_file(file, out + "/" + std::filesystem::path(file).filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
            std::cerr << "screenshots of the steps: " << out << "\n";
        }
        QuillonProcessTest::TearDown();
    }

    // Root writes into any folder: when the tests run as root, the program runs as nobody, and its home, key store
    // and the folders given (with what they hold) become its own.
    void RunAsNobody(const std::vector<std::string>& folders) {
        if (geteuid() != 0)
            return;
        const passwd* nobody = getpwnam("nobody");
        const uid_t uid = nobody ? nobody->pw_uid : 65534;
        const gid_t gid = nobody ? nobody->pw_gid : 65534;
        chmod(folder_.Path().c_str(), 0755);
        std::vector<std::string> own = {folder_.Path("home"), folder_.Path("registry")};
        own.insert(own.end(), folders.begin(), folders.end());
        for (const std::string& path : own) {
            ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
                ASSERT_EQ(lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
        }
        launcher_ = {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid), "--clear-groups",
                     "--"};
    }

    // The screen after a step, kept for a failed test.
    void Shot(const std::string& step) {
        char name[16];
        std::snprintf(name, sizeof name, "%02zu-", shots_.size() + 1);
        const std::string path = folder_.Path(name + step + ".png");
        RunProgram({"import", "-window", "root", path}, env_, 20s);
        if (std::filesystem::exists(path))
            shots_.push_back(path);
    }

    std::vector<std::string> shots_;
    std::vector<std::string> written_; // files of the scratch folder that a failed test keeps
};

} // namespace
