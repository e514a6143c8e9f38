/*
 * Restores and saves the main frame's rectangle under the settings key of the key store. On
 * restore, a value that fails to load, a missing value, a rectangle without size or one that
 * touches no display gives the fallback instead.
 */
#include "editor/core/frame_rect.h"

#include <algorithm>

#include "editor/core/profile.h"

namespace {

bool Overlaps(const ScreenRect& a, const ScreenRect& b) {
    // Overlap is strict: rectangles that only share an edge, such as left/right 0–100 and 100–200,
    // do not overlap.
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

} // namespace

ScreenRect RestoreFrameRect(const keystore::KeyStore& store, const std::vector<ScreenRect>& displays,
                            const ScreenRect& fallback) {
    keystore::Tree tree;
    if (store.Load(&tree) != keystore::Status::Ok)
        return fallback;
    const keystore::Key* settings = profile::SettingsKey(tree);
    uint32_t v[4];
    const char16_t* names[4] = {u"Left", u"Top", u"Right", u"Bottom"};
    for (int i = 0; i < 4; ++i)
        if (!profile::FindDword(settings, names[i], &v[i]))
            return fallback;
    // The values are read as unsigned 32-bit numbers and cast back to int32_t coordinates.
    const ScreenRect stored{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
    if (stored.Width() <= 0 || stored.Height() <= 0)
        return fallback;
    for (const ScreenRect& d : displays)
        if (Overlaps(stored, d))
            return stored;
    return fallback;
}

void SaveFrameRect(const keystore::KeyStore& store, const ScreenRect& r) {
    profile::WriteSettingInts(store, {{u"Left", r.left}, {u"Top", r.top}, {u"Right", r.right}, {u"Bottom", r.bottom}});
}
