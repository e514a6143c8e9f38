// The recently-used files: the library's paths, which keep every byte of a name that is not UTF-8, and the
// File > Recent Files submenu that shows them, item for item.
#pragma once

#include <vector>

#include "text/str.h"

class wxMenu;

class RecentFiles {
  public:
    RecentFiles() = default;
    RecentFiles(const RecentFiles&) = delete;
    RecentFiles& operator=(const RecentFiles&) = delete;

    // Puts the path first, once; the list keeps the newest four. Only the same path (the same units) is the same
    // entry: two spellings of one file, or two names that show alike (ShownPath), are two entries.
    void Add(const CStrW& path);
    // Takes the path out; nothing when it is not listed.
    void Remove(const CStrW& path);
    // The paths, the most recent first.
    const std::vector<CStrW>& Paths() const { return paths_; }

    // The menu that shows the list until Forget: item k has the id cmd::kFileMru1 + k and shows path k whole.
    void ShowIn(wxMenu* menu);
    void Forget(wxMenu* menu);

  private:
    void Refill();

    std::vector<CStrW> paths_;
    wxMenu* menu_ = nullptr;
};
