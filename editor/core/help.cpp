/*
 * Writes a help document packed into the program into the help folder and opens it with the
 * desktop opener, running as a separate process. ShowHelpDocument drives the sequence:
 * WriteHelpDocument unpacks the blob, drops a UTF-8 byte-order mark and writes the file;
 * FindOnPath checks that the opener exists; StartOpener spawns it and reaps it on a detached
 * thread. An opener that exits with a failure is reported later through the same failure callback.
 * Messages are built from raw bytes so that paths keep every byte.
 */
#include "editor/core/help.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/replacefile.h"
#include "text/files.h"
#include "text/packed.h"

extern char** environ;

namespace {

std::string EnvOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset, so the fallback is used for it too.
    return v && *v ? v : fallback;
}

std::string JoinPath(const std::string& folder, const char* fileName) {
    // A slash is added only when the folder lacks one: "/home/a" or "/home/a/" with "x.rtf" both
    // give "/home/a/x.rtf".
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + fileName;
}

// A message made of the system's bytes (a path among them keeps each byte of its name; see PathFromNameBytes).
CStrW Text(const std::string& bytes) { return PathFromNameBytes(bytes); }

CStrW NoViewer(const std::string& file, const std::string& why) {
    return Text("No viewer could be started for the help file " + file + " (" + why + ").");
}

// Why the opener ended, from its wait status; empty when it succeeded.
std::string OpenerFailure(int status) {
    const std::string opener = kHelpOpener;
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? std::string()
                                        : opener + " ended with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return opener + " was ended by signal " + std::to_string(WTERMSIG(status));
    return opener + " ended abnormally";
}

} // namespace

std::string HelpFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : EnvOr("TMPDIR", "/tmp");
}

std::string FindOnPath(const char* name) {
    const std::string path = EnvOr("PATH", "");
    size_t start = 0;
    // Using <= lets a trailing colon yield a last, empty entry, which stands for the current
    // folder: PATH "/bin:" tries "/bin/name" and then "./name". An empty PATH tries only "./name".
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string candidate = path.substr(start, end - start);
        candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + name;
        struct stat st;
        // Only a regular, executable file matches, so a folder with the program's name is skipped.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

std::string WriteHelpDocument(const BlobHeader* blob, const std::string& folder, const char* fileName, int* error) {
    uint32_t size = 0;
    char* bytes = UnpackBlob(blob, &size);
    if (!bytes) {
        if (error)
            *error = ENOMEM;
        return {};
    }
    const char* data = bytes;
    if (size >= 3 && std::string_view(data, 3) == "\xEF\xBB\xBF") {
        data += 3;
        size -= 3;
    }
    const std::string path = JoinPath(folder, fileName);
    platform::ReplacementFile file(path);
    const bool ok = file.Write(data, size) && file.Commit(platform::NewFileMode());
    if (!ok && error)
        *error = file.error() ? file.error() : EIO;
    // The unpacked buffer is freed whether or not the write succeeded.
    std::free(bytes);
    return ok ? path : std::string();
}

bool StartOpener(const char* program, const std::string& path, std::function<void(int status)> ended, int* error) {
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
    const int failed = posix_spawnp(&pid, program, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (failed != 0) {
        if (error)
            *error = failed;
        return false;
    }
    // The detached thread blocks in waitpid, retrying when a signal interrupts it, so the child is
    // reaped and never lingers as a zombie. The thread then hands the status to ended.
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (ended)
            ended(status);
    }).detach();
    return true;
}

std::string ShowHelpDocument(const BlobHeader* blob, const char* fileName, HelpFailure failed) {
    const auto fail = [&failed](const CStrW& message) {
        if (failed)
            failed(message);
    };
    // The document is written in any case: without a viewer the message names it with its whole path, so the user
    // can open it by hand.
    int error = 0;
    std::string path = WriteHelpDocument(blob, HelpFolder(), fileName, &error);
    if (path.empty()) {
        // The path is rebuilt for the message, because a failed write returns an empty one.
        fail(Text("The help file " + JoinPath(HelpFolder(), fileName) + " could not be written (" +
                  std::strerror(error) + ")."));
        return {};
    }
    // Checking first gives a missing opener its own message, apart from a spawn failure.
    if (FindOnPath(kHelpOpener).empty()) {
        fail(NoViewer(path, std::string(kHelpOpener) + " was not found"));
        return {};
    }
    // The path and callback are captured by value, because this runs on the reaping thread after
    // ShowHelpDocument has returned.
    const auto ended = [path, failed](int status) {
        if (const std::string why = OpenerFailure(status); !why.empty() && failed)
            failed(NoViewer(path, why));
    };
    if (!StartOpener(kHelpOpener, path, ended, &error)) {
        fail(NoViewer(path, std::string(kHelpOpener) + " could not be started: " + std::strerror(error)));
        return {};
    }
    return path;
}
