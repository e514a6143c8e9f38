// Fakes of the editor's ports for tests: prompts answered from a script, a progress log, file dialogs answered
// from a script and a clock set by hand.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <new>
#include <string>
#include <vector>

#include "editor/core/clock.h"
#include "editor/core/file_dialogs.h"
#include "editor/core/progress.h"
#include "editor/core/prompts.h"

inline std::string ToUtf8(const CStrW& s) {
    CStrA utf8 = s.ToUtf8();
    return std::string(utf8.GetBuffer(), utf8.GetLength());
}

// Prompts answered from a script: each Expect names the kind and text of the next prompt and its answer. A prompt
// that the script does not expect, or a different one, fails the test (and answers Cancel, or No for a Yes/No
// question); a scripted prompt that never came fails it when the fake goes.
class ScriptedPrompts : public Prompts {
  public:
    struct Shown {
        PromptKind kind;
        std::u16string text;
    };

    ScriptedPrompts& Expect(PromptKind kind, const std::u16string& text, PromptAnswer answer = PromptAnswer::Ok) {
        script_.push_back({kind, text, answer});
        return *this;
    }
    ~ScriptedPrompts() override {
        for (const Step& s : script_)
            ADD_FAILURE() << "expected prompt not shown: " << ToUtf8(CStrW(s.text.c_str()));
    }

    PromptAnswer Show(PromptKind kind, const CStrW& text) override {
        std::u16string t(text.GetBuffer(), text.GetLength());
        shown_.push_back({kind, t});
        const PromptAnswer refusal = kind == PromptKind::YesNo ? PromptAnswer::No : PromptAnswer::Cancel;
        if (script_.empty()) {
            ADD_FAILURE() << "unexpected prompt: " << ToUtf8(text);
            return refusal;
        }
        Step step = script_.front();
        script_.pop_front();
        if (step.kind != kind || step.text != t) {
            ADD_FAILURE() << "prompt " << ToUtf8(text) << " (kind " << int(kind) << ") instead of "
                          << ToUtf8(CStrW(step.text.c_str())) << " (kind " << int(step.kind) << ")";
            return refusal;
        }
        return step.answer;
    }

    const std::vector<Shown>& ShownPrompts() const { return shown_; }

  private:
    struct Step {
        PromptKind kind;
        std::u16string text;
        PromptAnswer answer;
    };
    std::deque<Step> script_;
    std::vector<Shown> shown_;
};

// Keeps every percentage it was sent; a stop request can be set by the test (after a given number of reports of
// the operation that offers it).
class RecordingProgress : public Progress {
  public:
    void SetPercent(int percent) override { percents.push_back(percent); }
    void AllowStop(bool allowed) override {
        stopAllowed.push_back(allowed);
        (allowed ? offeredAt : withdrawnAt) = percents.size();
    }
    bool StopRequested() const override {
        return stopAfter >= 0 && percents.size() - offeredAt >= static_cast<size_t>(stopAfter);
    }

    std::vector<int> percents;
    std::vector<bool> stopAllowed;
    int stopAfter = -1;    // -1: never
    size_t offeredAt = 0; // the number of reports before the last AllowStop(true)
    size_t withdrawnAt = 0; // the number of reports before the last AllowStop(false)
};

// A RecordingProgress that runs out of memory (throws std::bad_alloc, recording nothing) at its failAt-th report
// (counted from 1 over every SetPercent; 0: never).
class FailingProgress : public RecordingProgress {
  public:
    void SetPercent(int percent) override {
        if (++calls == failAt) {
            failed = true;
            throw std::bad_alloc();
        }
        RecordingProgress::SetPercent(percent);
    }

    int failAt = 0;
    int calls = 0;
    bool failed = false; // it has thrown (once only)
};

// File dialogs answered from a script; an unexpected dialog fails the test and is cancelled.
class ScriptedFileDialogs : public FileDialogs {
  public:
    ScriptedFileDialogs& Answer(FileDialogResult result) {
        answers_.push_back(std::move(result));
        return *this;
    }
    ~ScriptedFileDialogs() override {
        if (!answers_.empty())
            ADD_FAILURE() << answers_.size() << " scripted file dialog(s) not shown";
    }
    FileDialogResult Ask(const FileDialogRequest& request) override {
        requests.push_back(request);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected file dialog";
            return {};
        }
        FileDialogResult r = std::move(answers_.front());
        answers_.pop_front();
        return r;
    }

    std::vector<FileDialogRequest> requests;

  private:
    std::deque<FileDialogResult> answers_;
};

class FakeClock : public Clock {
  public:
    uint32_t TickCount() const override { return tick; }
    int64_t UtcSeconds() const override { return utc; }

    uint32_t tick = 0;
    int64_t utc = 0;
};
