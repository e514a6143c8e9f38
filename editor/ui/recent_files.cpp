#include "editor/ui/recent_files.h"


#include <wx/menu.h>

#include "editor/core/command_ids.h"
#include "editor/core/profile.h"
#include "editor/ui/wx_ids.h"
#include "editor/ui/wxstr.h"
#include "text/files.h"

namespace {

// "&1 " and the path as messages show it: "&" doubled so that it shows as typed, and a tab as a space (wx would
// take what follows a tab for the item's accelerator).
wxString ItemLabel(size_t index, const CStrW& path) {
    wxString shown = ToWx(ShownPath(path));
    shown.Replace("&", "&&");
    shown.Replace("\t", " ");
    return wxString::Format("&%zu %s", index + 1, shown);
}

} // namespace

void RecentFiles::Add(const CStrW& path) {
    std::erase(paths_, path);
    paths_.insert(paths_.begin(), path);
    if (paths_.size() > size_t(profile::kRecentFileCount))
        paths_.resize(size_t(profile::kRecentFileCount));
    Refill();
}

void RecentFiles::Remove(const CStrW& path) {
    if (std::erase(paths_, path) > 0)
        Refill();
}

void RecentFiles::ShowIn(wxMenu* menu) {
    menu_ = menu;
    Refill();
}

void RecentFiles::Forget(wxMenu* menu) {
    if (menu_ == menu)
        menu_ = nullptr;
}

void RecentFiles::Refill() {
    if (!menu_)
        return;
    while (menu_->GetMenuItemCount() > 0)
        menu_->Destroy(menu_->FindItemByPosition(0));
    for (size_t k = 0; k < paths_.size(); ++k)
        menu_->Append(WxId(cmd::kFileMru1 + int(k)), ItemLabel(k, paths_[k]));
}
