#include "editor/core/help.h"

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/replacefile.h"
#include "text/packed.h"

extern char** environ;

namespace {

std::string EnvOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

} // namespace

std::string HelpFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : EnvOr("TMPDIR", "/tmp");
}

std::string FindOnPath(const char* name) {
    const std::string path = EnvOr("PATH", "");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string candidate = path.substr(start, end - start);
        candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

std::string WriteHelpDocument(const BlobHeader* blob, const std::string& folder, const char* fileName) {
    uint32_t size = 0;
    char* bytes = UnpackBlob(blob, &size);
    if (!bytes)
        return {};
    const char* data = bytes;
    if (size >= 3 && std::string_view(data, 3) == "\xEF\xBB\xBF") {
        data += 3;
        size -= 3;
    }
    const std::string path = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + fileName;
    platform::ReplacementFile file(path);
    const bool ok = file.Write(data, size) && file.Commit(platform::NewFileMode());
    std::free(bytes);
    return ok ? path : std::string();
}

bool StartOpener(const char* program, const std::string& path) {
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(path.c_str()), nullptr};
    // The viewer gets the default disposition of the file-size signal, which this program ignores.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t fileSize;
    sigemptyset(&fileSize);
    sigaddset(&fileSize, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &fileSize);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0)
        return false;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

std::string ShowHelpDocument(const BlobHeader* blob, const char* fileName) {
    if (FindOnPath(kHelpOpener).empty())
        return {};
    std::string path = WriteHelpDocument(blob, HelpFolder(), fileName);
    if (!path.empty())
        StartOpener(kHelpOpener, path);
    return path;
}
