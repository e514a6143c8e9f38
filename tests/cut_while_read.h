// Another program that rewrites a file in place while this program reads it, at a known point of the reading.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "text/filereader.h"

// While it lives, the first read of a file reader at offset `at` or after it (at 0: the first read) is preceded by
// the file at path being cut to nothing and `bytes` written into it, in place, as an editor saving over the file
// does. The reading may run on another thread.
class CutWhileRead {
  public:
    CutWhileRead(std::string path, uint64_t at, std::string bytes = {})
        : state_(std::make_shared<State>(std::move(path), at, std::move(bytes))) {
        SetFileReadHook([state = state_](uint64_t offset) {
            if (offset >= state->at && !state->done.exchange(true))
                state->Rewrite();
        });
    }
    ~CutWhileRead() { SetFileReadHook(nullptr); }
    CutWhileRead(const CutWhileRead&) = delete;
    CutWhileRead& operator=(const CutWhileRead&) = delete;

    // Whether the file has been rewritten.
    bool Done() const { return state_->done; }

  private:
    struct State {
        State(std::string p, uint64_t a, std::string b) : path(std::move(p)), at(a), bytes(std::move(b)) {}
        void Rewrite() const {
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0)
                return;
            for (size_t done = 0; done < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            ::close(fd);
        }
        std::string path;
        uint64_t at;
        std::string bytes;
        std::atomic<bool> done{false};
    };
    std::shared_ptr<State> state_;
};
