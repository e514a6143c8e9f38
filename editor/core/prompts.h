// The prompts port: message boxes and questions. The program shows them as modal message boxes captioned
// "Quillon"; tests answer them from a script.
#pragma once

#include <new>
#include <stdexcept>

#include "text/str.h"

enum class PromptKind {
    Failure,     // a refusal or a failure: exclamation icon, OK
    Information, // a result ("Not Found!", "Done! ..."): information icon, OK
    YesNo,       // a question: question icon, Yes and No
    YesNoCancel, // Close's save question: question icon, Yes, No and Cancel
};

enum class PromptAnswer { Ok, Yes, No, Cancel };

class Prompts {
  public:
    virtual ~Prompts() = default;
    // Shows text and waits for the answer. Closing a question box without a button answers Cancel (No for a
    // Yes/No question).
    virtual PromptAnswer Show(PromptKind kind, const CStrW& text) = 0;

    void Fail(const CStrW& text) { Show(PromptKind::Failure, text); }
    void Inform(const CStrW& text) { Show(PromptKind::Information, text); }
    bool AskYesNo(const CStrW& text) { return Show(PromptKind::YesNo, text) == PromptAnswer::Yes; }
    PromptAnswer AskYesNoCancel(const CStrW& text) { return Show(PromptKind::YesNoCancel, text); }
};

// The one message of a step that memory ran out for (std::bad_alloc, or a size too large to compute): "Not
// enough memory is available to <what>." and, on a line of its own, what was kept (may be empty). Each step the
// user starts catches it at its entry and shows this, the document and the files as they were.
CStrW NoMemoryText(const CStrW& what, const CStrW& kept = CStrW());

// Said by every catch of memory that ran out (on any thread), before the step shows anything more (its gauge, a
// repaint, its message): the program hands the address space it keeps aside for them back at once, so that the
// failure's own path has memory. The handler (none by default) is set once at start.
void MemoryRanShort();
void SetMemoryShortHandler(void (*handler)());

// Runs step; false when memory ran out in it (std::bad_alloc, or std::length_error for a size too large), which is
// then caught and said to MemoryRanShort.
template <typename Step> bool RunCatchingNoMemory(Step&& step) {
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    MemoryRanShort();
    return false;
}

// RunCatchingNoMemory for a command that changes nothing when memory runs out in it (or leaves what it changed
// whole): the failure is said to prompts (may be null) with NoMemoryText(what, kept).
template <typename Step>
bool RunSayingNoMemory(Prompts* prompts, const char16_t* what, const char16_t* kept, Step&& step) {
    if (RunCatchingNoMemory(step))
        return true;
    if (prompts)
        prompts->Fail(NoMemoryText(CStrW(what), kept ? CStrW(kept) : CStrW()));
    return false;
}
