// The wx forms of the editor's ports: message boxes and file dialogs.
#pragma once

#include "editor/core/file_dialogs.h"
#include "editor/core/prompts.h"

class wxWindow;

// Modal message boxes captioned "Quillon" over the given window (may be null).
class WxPrompts : public Prompts {
  public:
    explicit WxPrompts(wxWindow* parent) : parent_(parent) {}
    PromptAnswer Show(PromptKind kind, const CStrW& text) override;

  private:
    wxWindow* parent_;
};

class WxFileDialogs : public FileDialogs {
  public:
    explicit WxFileDialogs(wxWindow* parent) : parent_(parent) {}
    FileDialogResult Ask(const FileDialogRequest& request) override;

  private:
    wxWindow* parent_;
};
