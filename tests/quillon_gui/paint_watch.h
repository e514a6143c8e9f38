// Whether a window of the program under test keeps painting, watched from a thread of the test: it marks a few
// pixels of the window in a colour of its own and asks the X server to have them drawn again (an expose), then
// times how long the program takes to paint over the mark. A program busy without looking at its events leaves the
// mark standing until it looks again: the longest wait is the longest time the window did not paint. The watch
// counts from the window's first drawing.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status
#undef None
#undef Bool

namespace {

class PaintWatch {
  public:
    using Clock = std::chrono::steady_clock;
    // A mark that stood for longer than the bound: when it was made (from the watch's start) and how long it stood.
    struct Gap {
        std::chrono::milliseconds at, length;
    };

    // Watches the first window captioned name that shows on display (from its first showing, which the watch waits
    // for: it can start before the program).
    PaintWatch(const std::string& display, const std::string& name) : name_(name) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); // a window being redrawn or gone is no failure
        display_ = XOpenDisplay(display.c_str());
        if (display_)
            thread_ = std::thread([this] { Run(); });
    }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;
    ~PaintWatch() { Stop(); }

    // Ends the watch; a mark still standing then counts with the time it stood so far.
    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (display_)
            XCloseDisplay(display_);
        display_ = nullptr;
    }
    // The window watched, 0 while none showed.
    unsigned long Watched() const { return window_; }
    // The time since the watch began to count (the window's first showing; 0 before it).
    std::chrono::milliseconds Elapsed() const {
        if (!window_)
            return std::chrono::milliseconds(0);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
    }
    // The number of marks the program painted over.
    int Marks() const { return marks_; }
    // The longest time a mark stood.
    std::chrono::milliseconds Longest() const {
        std::lock_guard<std::mutex> lock(m_);
        return longest_;
    }
    // Every mark that stood longer than bound, in order.
    std::vector<Gap> Longer(std::chrono::milliseconds bound) const {
        std::lock_guard<std::mutex> lock(m_);
        std::vector<Gap> gaps;
        for (const Gap& g : gaps_)
            if (g.length > bound)
                gaps.push_back(g);
        return gaps;
    }

  private:
    // The mark: a square near the top right corner of the window (in the menu bar, which no dialog of the program
    // covers), in a colour the program does not paint there.
    static constexpr int kSize = 4;
    static constexpr unsigned long kMark = 0xFF00FF;

    // Whether the square at (x, y) shows the mark.
    bool Marked(int x, int y) {
        XImage* image = XGetImage(display_, window_, x, y, kSize, kSize, AllPlanes, ZPixmap);
        if (!image)
            return false;
        bool marked = true;
        for (int j = 0; j < kSize && marked; ++j)
            for (int i = 0; i < kSize && marked; ++i)
                marked = (XGetPixel(image, i, j) & 0xFFFFFF) == kMark;
        XDestroyImage(image);
        return marked;
    }
    void Note(Clock::time_point made, Clock::time_point now) {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        const Gap gap{duration_cast<milliseconds>(made - start_), duration_cast<milliseconds>(now - made)};
        std::lock_guard<std::mutex> lock(m_);
        gaps_.push_back(gap);
        longest_ = std::max(longest_, gap.length);
    }
    // The first child of the root shown and captioned name_, or 0.
    ::Window Find() {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return 0;
        ::Window found = 0;
        for (unsigned k = 0; k < count && !found; ++k) {
            XWindowAttributes a;
            char* caption = nullptr;
            if (XGetWindowAttributes(display_, children[k], &a) && a.map_state == IsViewable &&
                XFetchName(display_, children[k], &caption) && caption) {
                if (name_ == caption)
                    found = children[k];
            }
            if (caption)
                XFree(caption);
        }
        if (children)
            XFree(children);
        return found;
    }
    void Run() {
        while (!stop_ && !(window_ = Find()))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (stop_)
            return;
        start_ = Clock::now();
        GC gc = XCreateGC(display_, window_, 0, nullptr);
        XSetForeground(display_, gc, kMark);
        XSetSubwindowMode(display_, gc, IncludeInferiors);
        bool standing = false;
        int x = 0, y = 0;
        Clock::time_point made;
        while (!stop_) {
            XWindowAttributes a;
            if (!standing && XGetWindowAttributes(display_, window_, &a) && a.map_state == IsViewable &&
                a.width > 40 && a.height > 40) {
                x = a.width - 12;
                y = 4;
                XFillRectangle(display_, window_, gc, x, y, kSize, kSize);
                XClearArea(display_, window_, x, y, kSize, kSize, True); // leaves the mark, asks for a paint
                XSync(display_, False);
                made = Clock::now();
                standing = Marked(x, y);
            } else if (standing && !Marked(x, y)) {
                if (marks_ > 0) // the first stands until the window is first drawn, as the program starts
                    Note(made, Clock::now());
                ++marks_;
                standing = false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (standing)
            Note(made, Clock::now());
        XFreeGC(display_, gc);
    }

    std::string name_;
    std::atomic<::Window> window_{0};
    Display* display_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> marks_{0};
    Clock::time_point start_;
    mutable std::mutex m_;
    std::vector<Gap> gaps_;               // guarded by m_
    std::chrono::milliseconds longest_{0}; // guarded by m_
};

} // namespace
