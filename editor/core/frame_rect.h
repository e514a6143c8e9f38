// The main frame's stored screen rectangle: "Left", "Top", "Right", "Bottom" in the "Settings" section.
#pragma once

#include <vector>

#include "platform/keystore.h"

struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const ScreenRect&) const = default;
};

// The rectangle the frame starts with: the stored one when all four values are there, it has a size, and it
// overlaps one of the displays; otherwise fallback (the default rectangle centred on the first display).
ScreenRect RestoreFrameRect(const keystore::KeyStore& store, const std::vector<ScreenRect>& displays,
                            const ScreenRect& fallback);
void SaveFrameRect(const keystore::KeyStore& store, const ScreenRect& rect);
