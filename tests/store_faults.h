// Faults of the key store that a desktop meets, for tests: another process holding the store's lock, and a
// user who is not the owner of the files.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// Holds the store's lock in another process until it goes.
class LockHolder {
  public:
    explicit LockHolder(const std::string& folder) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(release_[1]);
            close(ready[0]);
            int fd = open((folder + "/registry.lock").c_str(), O_RDWR | O_CREAT, 0600);
            char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            (void)!read(release_[0], &c, 1); // until the parent closes its end
            _exit(0);
        }
        close(ready[1]);
        close(release_[0]);
        char c = 0;
        held_ = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~LockHolder() { Release(); }
    bool Held() const { return held_; }
    void Release() {
        if (pid_ <= 0) return;
        close(release_[1]);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

// Runs body in a child process as the unprivileged user "nobody" (when the tests run as root); true when it
// exits with 0.
template <typename Body>
inline bool AsNobody(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (setgid(nobody ? nobody->pw_gid : 65534) != 0 || setuid(nobody ? nobody->pw_uid : 65534) != 0)
                _exit(2);
        }
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
