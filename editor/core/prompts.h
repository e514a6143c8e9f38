// The prompts port: message boxes and questions. The program shows them as modal message boxes captioned
// "Quillon"; tests answer them from a script.
#pragma once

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
