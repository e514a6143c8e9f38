// A window of the program under test watched straight from the X server, from a thread of the test: a look costs
// well under a millisecond (where a screenshot takes a few hundred), so looks 2 ms apart catch what stands on the
// screen for a single frame.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status
#undef None
#undef Bool

namespace {

// An image's pixels as (red, green, blue) bytes, row by row.
inline std::vector<unsigned char> RgbOf(XImage* image, int width, int height) {
    std::vector<unsigned char> rgb;
    rgb.reserve(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            rgb.insert(rgb.end(), {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p});
        }
    return rgb;
}

class ScreenWatch {
  public:
    // look(display, window, its attributes) runs for every look until it returns true or the watch is stopped.
    using Look = std::function<bool(Display*, Window, const XWindowAttributes&)>;

    ScreenWatch(const std::string& display, const std::string& window, Look look)
        : look_(std::move(look)), window_(std::stoul(window)) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); // a window being redrawn or gone is no failure
        display_ = XOpenDisplay(display.c_str());
        if (display_)
            thread_ = std::thread([this] { Run(); });
    }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;
    ~ScreenWatch() { Stop(); }
    // Ends the looks (the last one finishes first).
    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (display_)
            XCloseDisplay(display_);
        display_ = nullptr;
    }

  private:
    void Run() {
        bool done = false;
        while (!stop_ && !done) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, window_, &a) && a.width > 1 && a.height > 1)
                done = look_(display_, window_, a);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    Look look_;
    Window window_;
    Display* display_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

} // namespace
