// The recently-used files: the library's paths, which keep every byte of a name that is not UTF-8, shown under
// File > Recent Files through a wxFileHistory that holds only what each shows.
#pragma once

#include <memory>
#include <vector>

#include "text/str.h"

class wxFileHistory;
class wxMenu;

class RecentFiles {
  public:
    RecentFiles();
    ~RecentFiles();
    RecentFiles(const RecentFiles&) = delete;
    RecentFiles& operator=(const RecentFiles&) = delete;

    // Puts the path first, once; the list keeps the newest four. A path shown as one already listed (ShownPath)
    // takes that one's place, so that each entry of the menu stands for one path.
    void Add(const CStrW& path);
    // Takes the path out; nothing when it is not listed.
    void Remove(const CStrW& path);
    // The paths, the most recent first.
    const std::vector<CStrW>& Paths() const { return paths_; }

    // The menu that shows the list (its items have the ids cmd::kFileMru1 ...), until Forget.
    void ShowIn(wxMenu* menu);
    void Forget(wxMenu* menu);

  private:
    void Refill();

    std::vector<CStrW> paths_;
    std::unique_ptr<wxFileHistory> shown_;
};
