// A child process's text, for checks that must run as an unprivileged user.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

// Runs body in a child process as the user "nobody" (the tests run as root, whom no mode stops); what it returned.
inline std::string OutputAsNobody(const std::function<std::string()>& body) {
    int out[2];
    if (pipe(out) != 0)
        return "(no pipe)";
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        const std::string result = body();
        _exit(write(out[1], result.data(), result.size()) == ssize_t(result.size()) ? 0 : 3);
    }
    close(out[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result
                                                                                              : "(the child failed)";
}
