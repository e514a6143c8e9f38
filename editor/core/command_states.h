// The command-states port: whether a command is enabled, checked and shown. Menu items and tool-bar buttons share
// command ids (editor/core/command_ids.h), so one call sets both. The program applies each call to its menu bar
// and tool bar at once; CommandStateTable keeps them for the rules and their tests.
#pragma once

#include <initializer_list>
#include <map>
#include <span>

class DetailPane;

class CommandStates {
  public:
    virtual ~CommandStates() = default;
    virtual void Enable(int id, bool enabled) = 0;
    virtual void Check(int id, bool checked) = 0;
    // A tool-bar button shown or hidden (menu items stay).
    virtual void Show(int id, bool shown) = 0;

    void Enable(std::span<const int> ids, bool enabled) {
        for (int id : ids)
            Enable(id, enabled);
    }
    void Enable(std::initializer_list<int> ids, bool enabled) { Enable(std::span(ids.begin(), ids.size()), enabled); }
};

// The states as a table; a command never set is enabled, not checked and shown.
class CommandStateTable : public CommandStates {
  public:
    struct State {
        bool enabled = true;
        bool checked = false;
        bool shown = true;
    };

    using CommandStates::Enable;
    void Enable(int id, bool enabled) override { states_[id].enabled = enabled; }
    void Check(int id, bool checked) override { states_[id].checked = checked; }
    void Show(int id, bool shown) override { states_[id].shown = shown; }

    State Get(int id) const {
        auto it = states_.find(id);
        return it == states_.end() ? State{} : it->second;
    }
    bool IsEnabled(int id) const { return Get(id).enabled; }
    bool IsChecked(int id) const { return Get(id).checked; }
    bool IsShown(int id) const { return Get(id).shown; }

  private:
    std::map<int, State> states_;
};

// The states while no document is loaded, set once when the main frame has been built: the document commands,
// Undo and Filters off disabled, Select language pair enabled, the three filter buttons hidden, the global tag modes
// unchecked.
void SetNoDocumentStates(CommandStates& states);

// Edit > Undo is enabled exactly while something can be undone. Only the detailed view's fields keep edits to
// undo (the grid's Undo does nothing), so that is while a document is loaded and the field with the keyboard focus
// has an edit to take back. Update is cheap enough for every idle moment: it passes a change on and nothing else.
class UndoCommandState {
  public:
    explicit UndoCommandState(CommandStates& states) : states_(states) {}
    void Update(bool documentLoaded, const DetailPane* pane);

  private:
    CommandStates& states_;
    int enabled_ = -1; // unknown until the first update
};
