#include "editor/ui/recent_files.h"

#include <algorithm>

#include <wx/filehistory.h>

#include "editor/core/command_ids.h"
#include "editor/core/profile.h"
#include "editor/ui/wx_ids.h"
#include "editor/ui/wxstr.h"
#include "text/files.h"

RecentFiles::RecentFiles()
    : shown_(std::make_unique<wxFileHistory>(profile::kRecentFileCount, WxId(cmd::kFileMru1))) {}

RecentFiles::~RecentFiles() = default;

void RecentFiles::Add(const CStrW& path) {
    const CStrW shown = ShownPath(path);
    std::erase_if(paths_, [&](const CStrW& p) { return ShownPath(p) == shown; });
    paths_.insert(paths_.begin(), path);
    if (paths_.size() > size_t(profile::kRecentFileCount))
        paths_.resize(size_t(profile::kRecentFileCount));
    Refill();
}

void RecentFiles::Remove(const CStrW& path) {
    const auto it = std::find(paths_.begin(), paths_.end(), path);
    if (it == paths_.end())
        return;
    paths_.erase(it);
    Refill();
}

void RecentFiles::ShowIn(wxMenu* menu) {
    shown_->UseMenu(menu);
    shown_->AddFilesToMenu(menu);
}

void RecentFiles::Forget(wxMenu* menu) { shown_->RemoveMenu(menu); }

void RecentFiles::Refill() {
    while (shown_->GetCount() > 0)
        shown_->RemoveFileFromHistory(0);
    for (auto it = paths_.rbegin(); it != paths_.rend(); ++it)
        shown_->AddFileToHistory(ToWx(ShownPath(*it)));
}
