// A drag source for the window tests: a small window at the screen's top left whose left button starts a drag of a
// "text/uri-list" (the list's bytes, its second argument), offered as a copy. It writes what the drag does to a log
// (its first argument), one line each, so that a test waits for each state instead of a time:
//   "begun 0"     the drag has started (the pointer is the drag's from now on)
//   "action N"    the window under the pointer took the drag, with the GDK action N (0: it refuses it)
//   "ended N"     the button went up; N is the wxDragResult (2: copied, that is dropped)
#include <wx/dnd.h>
#include <wx/wx.h>

#include <algorithm>
#include <cstdio>
#include <string>

// GObject's signal call, declared as the library exports it (the toolkit links it).
extern "C" unsigned long g_signal_connect_data(void* instance, const char* signal, void (*handler)(), void* data,
                                               void* destroy, int flags);

namespace {

FILE* logFile = nullptr;

void Log(const char* what, int n) {
    std::fprintf(logFile, "%s %d\n", what, n);
    std::fflush(logFile);
}

class UriList : public wxDataObjectSimple {
  public:
    explicit UriList(std::string list) : wxDataObjectSimple(wxDataFormat("text/uri-list")), list_(std::move(list)) {}
    size_t GetDataSize() const override { return list_.size(); }
    bool GetDataHere(void* buffer) const override {
        std::copy(list_.begin(), list_.end(), static_cast<char*>(buffer));
        return true;
    }
    bool SetData(size_t, const void*) override { return false; }

  private:
    std::string list_;
};

void OnActionChanged(void*, int action, void*) { Log("action", action); }

void OnDragBegin(void*, void* context, void*) {
    Log("begun", 0);
    g_signal_connect_data(context, "action-changed", reinterpret_cast<void (*)()>(&OnActionChanged), nullptr,
                          nullptr, 0);
}

} // namespace

class DragSourceApp : public wxApp {
  public:
    bool OnInit() override {
        if (argc != 3)
            return false;
        logFile = std::fopen(argv[1].fn_str(), "w");
        if (!logFile)
            return false;
        list_ = std::string(argv[2].utf8_str());
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Drag source", wxPoint(0, 0), wxSize(200, 200));
        auto* panel = new wxPanel(frame);
        g_signal_connect_data(panel->GetHandle(), "drag-begin", reinterpret_cast<void (*)()>(&OnDragBegin), nullptr,
                              nullptr, 0);
        panel->Bind(wxEVT_LEFT_DOWN, [this, panel](wxMouseEvent&) {
            UriList data(list_);
            wxDropSource source(data, panel);
            Log("ended", int(source.DoDragDrop(wxDrag_CopyOnly)));
        });
        frame->Show();
        return true;
    }

  private:
    std::string list_;
};

wxIMPLEMENT_APP(DragSourceApp);
