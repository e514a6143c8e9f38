/*
 * A dialog for recoding a file: the user picks a source file, a target file and a direction, and
 * Recode passes them to RecodeFile. The constructor builds the controls, binds the buttons and
 * then fills them through LoadSettings; Exit writes the paths and direction back to the key store
 * before ending the dialog. Each field keeps a Chosen record with the exact bytes of a name picked
 * in the file dialog or loaded from the store. NameOf uses those bytes only while the field still
 * shows their text, so a name that is not UTF-8 is kept. Messages and file choices go through
 * TarnwickPorts.
 */
#include "tools/tarnwick_dlg.h"

#include <tuple>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "platform/memory_room.h"
#include "text/files.h"
#include "tools/recode.h"
#include "tools/wx_file_names.h"
#include "tools/wxtext.h"

namespace {

// Button ids for the Bind calls below; the text fields and radio buttons use 1000, 1001, 1004 and
// 1005 directly, so these must not take those values.
enum { ID_BROWSE_SOURCE = 1002, ID_BROWSE_TARGET = 1003, ID_EXIT = 1006, ID_ABOUT = 1007 };

const wxString kFilter = "TMX Files (*.tmx)|*.tmx|All Files (*)|*";

} // namespace

// The font height is two thirds of the icon size, with integer division (size 32 gives 21, size 16
// gives 10). The letter is centred by halving the space its text extent leaves on each side.
wxIcon MakeProgramIcon(char letter, int size) {
    wxBitmap bmp(size, size);
    {
        // The DC is scoped so that it releases the bitmap before the bitmap is copied into the
        // icon.
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(wxColour(32, 96, 160)));
        dc.Clear();
        dc.SetTextForeground(*wxWHITE);
        dc.SetFont(wxFont(wxFontInfo(size * 2 / 3).Bold()));
        wxString text(letter);
        wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, (size - extent.x) / 2, (size - extent.y) / 2);
    }
    wxIcon icon;
    icon.CopyFromBitmap(bmp);
    return icon;
}

TarnwickPorts TarnwickPorts::Desktop() {
    TarnwickPorts ports;
    ports.message = [](const wxString& text, bool error) {
        const platform::MessageRoom room;
        wxMessageBox(text, "Tarnwick", wxOK | (error ? wxICON_EXCLAMATION : wxICON_INFORMATION));
    };
    // This captures a copy of the message port as it is at this point. Complaints from the file
    // dialog are shown through it as errors, after being converted from UTF-8.
    ports.chooseFile = [message = ports.message](wxWindow* parent, bool save) -> std::optional<std::string> {
        wxFileDialog dialog(parent, save ? "Target file" : "Source file", "", "", kFilter, save ? wxFD_SAVE : wxFD_OPEN);
        return ChooseFileIn(dialog, [&message](const std::string& text) { message(FromUtf8Text(text), true); });
    };
    return ports;
}

CTarnwickDlg::CTarnwickDlg(wxWindow* parent, keystore::KeyStore store, TarnwickPorts ports)
    : wxDialog(parent, wxID_ANY, "Tarnwick"), store_(std::move(store)), ports_(std::move(ports)) {
    wxIconBundle icons;
    icons.AddIcon(MakeProgramIcon('T', 16));
    icons.AddIcon(MakeProgramIcon('T', 32));
    SetIcons(icons);

    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* sourceBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Source file");
    // Controls placed in a wxStaticBoxSizer are given its static box as their parent.
    source_ = new wxTextCtrl(sourceBox->GetStaticBox(), 1000, "", wxDefaultPosition, wxSize(380, -1));
    sourceBox->Add(source_, 1, wxALL | wxEXPAND, 4);
    sourceBox->Add(new wxButton(sourceBox->GetStaticBox(), ID_BROWSE_SOURCE, "...", wxDefaultPosition,
                                wxSize(40, -1)),
                   0, wxALL, 4);
    top->Add(sourceBox, 0, wxALL | wxEXPAND, 6);

    auto* targetBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Target file");
    target_ = new wxTextCtrl(targetBox->GetStaticBox(), 1001, "", wxDefaultPosition, wxSize(380, -1));
    targetBox->Add(target_, 1, wxALL | wxEXPAND, 4);
    targetBox->Add(new wxButton(targetBox->GetStaticBox(), ID_BROWSE_TARGET, "...", wxDefaultPosition,
                                wxSize(40, -1)),
                   0, wxALL, 4);
    top->Add(targetBox, 0, wxLEFT | wxRIGHT | wxEXPAND, 6);

    auto* directionBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Recode");
    // wxRB_GROUP starts the group, so the two radio buttons exclude each other.
    toUtf16_ = new wxRadioButton(directionBox->GetStaticBox(), 1004, "UTF8 -> UTF16", wxDefaultPosition,
                                 wxDefaultSize, wxRB_GROUP);
    toUtf8_ = new wxRadioButton(directionBox->GetStaticBox(), 1005, "UTF16 -> UTF8");
    directionBox->Add(toUtf16_, 0, wxALL, 4);
    directionBox->Add(toUtf8_, 0, wxALL, 4);
    top->Add(directionBox, 0, wxALL | wxEXPAND, 6);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_ABOUT, "&About Tarnwick..."), 0, wxALL, 4);
    buttons->AddStretchSpacer();
    auto* recode = new wxButton(this, wxID_OK, "Recode");
    recode->SetDefault();
    buttons->Add(recode, 0, wxALL, 4);
    buttons->Add(new wxButton(this, ID_EXIT, "Exit"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALL | wxEXPAND, 6);

    SetSizerAndFit(top);
    // No button cancels here, and the close box must not press Recode (the toolkit's stand-in for a missing Cancel
    // button); Esc ends the dialog as the close box does, without saving.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Only Esc is taken here; Skip lets every other key reach the dialog's normal handling,
        // including Return for the default Recode button.
        if (event.GetKeyCode() == WXK_ESCAPE)
            Close();
        else
            event.Skip();
    });

    Bind(wxEVT_BUTTON, &CTarnwickDlg::OnBrowseSource, this, ID_BROWSE_SOURCE);
    Bind(wxEVT_BUTTON, &CTarnwickDlg::OnBrowseTarget, this, ID_BROWSE_TARGET);
    Bind(wxEVT_BUTTON, &CTarnwickDlg::OnRecode, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CTarnwickDlg::OnExit, this, ID_EXIT);
    Bind(wxEVT_BUTTON, &CTarnwickDlg::OnAbout, this, ID_ABOUT);

    // This must come last, because it writes into the controls created above.
    LoadSettings();
}

wxString CTarnwickDlg::SourcePath() const { return source_->GetValue(); }
wxString CTarnwickDlg::TargetPath() const { return target_->GetValue(); }
std::string CTarnwickDlg::SourceName() const { return NameOf(source_, chosenSource_); }
std::string CTarnwickDlg::TargetName() const { return NameOf(target_, chosenTarget_); }
// Returns 1 only when the UTF16 -> UTF8 button is selected, and 0 otherwise.
int CTarnwickDlg::RecodeType() const { return toUtf8_->GetValue() ? 1 : 0; }

void CTarnwickDlg::ShowChosen(wxTextCtrl* field, Chosen& chosen, const std::string& bytes) {
    // ChangeValue sets the text without sending a text-changed event. The stored shown text is
    // what NameOf later compares against.
    chosen = {FromUtf8Text(bytes), bytes};
    field->ChangeValue(chosen.shown);
}

std::string CTarnwickDlg::NameOf(const wxTextCtrl* field, const Chosen& chosen) {
    const wxString text = field->GetValue();
    // If a chosen name's bytes are kept and the user then edits the field, the text no longer
    // equals shown, so the edited text is used as UTF-8. When no bytes are kept, the text is
    // always used.
    return !chosen.bytes.empty() && text == chosen.shown ? chosen.bytes : ToUtf8Text(text);
}

// The library's form of the name, which keeps a byte that is not UTF-8 (as a lone surrogate) for the next start.
std::u16string CTarnwickDlg::StoredName(const wxTextCtrl* field, const Chosen& chosen) {
    const std::string name = NameOf(field, chosen);
    const CStrW path = PathFromNameBytes(name.data(), name.size());
    return std::u16string(path.GetBuffer(), size_t(path.GetLength()));
}

void CTarnwickDlg::LoadSettings() {
    using keystore::RootKey;
    uint32_t type = 0;
    // A failed read or a stored value above 1 falls back to 0 (UTF-8 -> UTF-16), so only the two
    // radio choices can be selected.
    if (store_.ReadDword(RootKey::CurrentUser, std::u16string(kKey) + u"\\Settings", u"RecodeType", &type) !=
            keystore::Status::Ok ||
        type > 1)
        type = 0;
    std::u16string source, target;
    // Read failures are ignored and leave the string empty. The value names, including the
    // lowercase "path" in Tgt_path, must match the ones SaveSettings writes.
    store_.ReadString(RootKey::CurrentUser, std::u16string(kKey) + u"\\Paths", u"Src_Path", &source);
    store_.ReadString(RootKey::CurrentUser, std::u16string(kKey) + u"\\Paths", u"Tgt_path", &target);
    // A stored name that is not UTF-8 is shown as a chosen one, which keeps its bytes.
    for (auto [field, chosen, stored] : {std::tuple(source_, &chosenSource_, &source),
                                         std::tuple(target_, &chosenTarget_, &target)}) {
        // A name containing bytes that are not UTF-8 is turned back into those bytes and shown
        // through ShowChosen. Any other name is shown as plain text with no Chosen bytes.
        const CStrW path(stored->data(), 0, int(stored->size()));
        if (HasNonUtf8Bytes(path))
            ShowChosen(field, *chosen, NameBytesFromPath(path));
        else
            field->ChangeValue(FromU16(*stored));
    }
    (type == 1 ? toUtf8_ : toUtf16_)->SetValue(true);
}

void CTarnwickDlg::SaveSettings() {
    using keystore::RootKey;
    std::u16string settings = std::u16string(kKey) + u"\\Settings";
    std::u16string paths = std::u16string(kKey) + u"\\Paths";
    // The names and the type are worked out before Modify, so the callback only writes values.
    const std::u16string source = StoredName(source_, chosenSource_), target = StoredName(target_, chosenTarget_);
    auto type = static_cast<uint32_t>(RecodeType());
    keystore::Status status = store_.Modify([&](keystore::Tree& tree) {
        keystore::Key* s = tree.Create(settings);
        keystore::Key* p = tree.Create(paths);
        // If either key cannot be created, nothing is written and the Invalid status leads to the
        // error message below.
        if (!s || !p) return keystore::Status::Invalid;
        s->SetValue(u"RecodeType", keystore::ValueType::Dword, keystore::EncodeDword(type));
        p->SetValue(u"Src_Path", keystore::ValueType::String, keystore::EncodeString(source));
        p->SetValue(u"Tgt_path", keystore::ValueType::String, keystore::EncodeString(target));
        return keystore::Status::Ok;
    });
    if (status != keystore::Status::Ok)
        ports_.message("The settings could not be saved in " + FromUtf8Text(store_.Folder()) + ".", true);
}

void CTarnwickDlg::OnBrowseSource(wxCommandEvent&) {
    // A cancelled choice or an empty name leaves both the field and its Chosen record as they
    // were.
    if (const std::optional<std::string> name = ports_.chooseFile(this, false); name && !name->empty())
        ShowChosen(source_, chosenSource_, *name);
}

void CTarnwickDlg::OnBrowseTarget(wxCommandEvent&) {
    if (const std::optional<std::string> name = ports_.chooseFile(this, true); name && !name->empty())
        ShowChosen(target_, chosenTarget_, *name);
}

void CTarnwickDlg::OnRecode(wxCommandEvent&) {
    // The recoding says memory that it cannot have itself and leaves the target; this is for the texts around it and
    // the message. Memory that runs short here is caught with the room handed back first: before the recoding ended,
    // that is the one message; after it, the recoding's own message is made again with that room.
    RecodeResult result;
    // This records whether RecodeFile finished, so the fallback below can tell which step ran
    // short of memory.
    bool recoded = false;
    // A failure shows RecodeFile's reason as an error. A success shows "Done!", followed by the
    // note on a new line when RecodeNote gives one.
    const auto say = [&] {
        const std::string note = RecodeNote(result);
        if (!result.ok)
            ports_.message(FromUtf8Text(result.reason), true);
        else
            ports_.message(note.empty() ? wxString("Done!") : "Done!\n" + FromUtf8Text(note), false);
    };
    // A true result ends the handler; otherwise the fallback below runs.
    if (RunCatchingNoMemory([&] {
            {
                // The busy cursor's scope ends before say, so the normal cursor is back when the
                // message box appears.
                wxBusyCursor wait;
                result = RecodeFile(SourceName(), TargetName(), RecodeType());
            }
            recoded = true;
            say();
        }))
        return;
    // If recoding had finished, it was the message that ran short, so the same message is built
    // again.
    if (recoded)
        say();
    else
        ports_.message("Not enough memory to recode \"" + SourcePath() + "\".", true);
}

void CTarnwickDlg::OnExit(wxCommandEvent&) {
    // Settings are saved only here; closing the dialog through Close does not save them.
    SaveSettings();
    EndModal(wxID_OK);
}

void CTarnwickDlg::OnAbout(wxCommandEvent&) {
    // The about box lives on the stack and is shown modally, so it is destroyed when this handler
    // returns.
    wxDialog about(this, wxID_ANY, "About Tarnwick");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(&about, wxID_ANY, wxBitmap(MakeProgramIcon('T', 32))), 0, wxALL, 8);
    row->Add(new wxStaticText(&about, wxID_ANY, "Tarnwick, Version 1.0"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 8);
    sizer->Add(row);
    sizer->Add(about.CreateButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 8);
    about.SetSizerAndFit(sizer);
    about.ShowModal();
}
