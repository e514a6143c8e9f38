// Running programs from the tests: started with posix_spawnp and an argument array, waited for with a deadline.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// The current environment with some variables replaced.
inline std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (!changes.count(entry.substr(0, entry.find('='))))
            env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        env.push_back(name + "=" + value);
    return env;
}

class ChildProcess {
  public:
    // Starts args[0] (looked up on PATH). Its standard output goes to a pipe when capture is set, else to the
    // test's own; extraFd, when not -1, becomes the child's descriptor 3.
    ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& env, bool capture = false,
                 int extraFd = -1) {
        std::vector<char*> argv, envp;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int out[2] = {-1, -1};
        if (capture && pipe(out) == 0) {
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            posix_spawn_file_actions_addclose(&actions, out[0]);
        }
        if (extraFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (out[1] >= 0)
            close(out[1]);
        outFd_ = out[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (outFd_ >= 0)
            close(outFd_);
    }
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // The exit code, or nothing when it has not ended within the time (or ended by a signal: -signal).
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
                break;
            }
            if (r < 0 || std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            ReadSome();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        while (ReadSome()) {
        }
        return status_;
    }
    void Kill(int signal = SIGTERM) {
        if (pid_ > 0 && !status_)
            kill(pid_, signal);
    }
    const std::string& Output() const { return output_; }

  private:
    bool ReadSome() {
        if (outFd_ < 0)
            return false;
        fcntl(outFd_, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        const ssize_t n = read(outFd_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        output_.append(buffer, size_t(n));
        return true;
    }

    pid_t pid_ = -1;
    int outFd_ = -1;
    std::optional<int> status_;
    std::string output_;
};

// Runs a program to its end (at most limit) and returns its exit code and output.
inline std::pair<std::optional<int>, std::string> RunProgram(const std::vector<std::string>& args,
                                                             const std::vector<std::string>& env,
                                                             std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    ChildProcess child(args, env, true);
    if (!child.Started())
        return {std::nullopt, ""};
    std::optional<int> code = child.Wait(limit);
    return {code, child.Output()};
}
