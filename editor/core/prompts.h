// The prompts port: message boxes and questions. The program shows them as modal message boxes captioned
// "Quillon"; tests answer them from a script.
#pragma once

#include "platform/memory_room.h"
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
