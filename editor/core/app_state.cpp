/*
 * Keeps the persisted settings in one table, where each entry pairs a stored name with a pointer
 * to the AppState field it fills, and with that field's default. The same table drives three
 * things: the defaults set by the constructor, LoadSettings reading the key store and SaveSettings
 * writing it back. As a result, adding an entry is enough to persist a new field. The two resets
 * clear the run-time fields and then end in LoadSettings, so stored fields always come back from
 * the store.
 */
#include "editor/core/app_state.h"

#include "editor/core/profile.h"

using keystore::Key;
using keystore::Status;
using keystore::Tree;
using keystore::ValueType;

namespace {

// The stored values in the order in which they are loaded and saved: strings, signed integers and colours.
struct StoredValue {
    const char16_t* name;
    CStrW AppState::*text = nullptr;
    const char16_t* textDefault = u"";
    int32_t AppState::*number = nullptr;
    uint32_t AppState::*colour = nullptr;
    // Holds the default for both signed numbers and colours. Number casts a signed default to
    // uint32_t, and SetStored casts it back, so a value such as -1 round-trips as 0xFFFFFFFF.
    uint32_t numberDefault = 0;
};

StoredValue Text(const char16_t* name, CStrW AppState::*field, const char16_t* def) { return {name, field, def}; }
StoredValue Number(const char16_t* name, int32_t AppState::*field, int32_t def) {
    return {name, nullptr, u"", field, nullptr, static_cast<uint32_t>(def)};
}
StoredValue Colour(const char16_t* name, uint32_t AppState::*field, uint32_t def) {
    return {name, nullptr, u"", nullptr, field, def};
}

// Each entry sets exactly one of text, number or colour, and SetStored and SaveSettings choose the
// branch by that field. The order of the table is the order of loading and saving.
const StoredValue kStored[] = {
    Text(u"SrcLang", &AppState::SrcLang, u"EN-US"),
    Text(u"TgtLang", &AppState::TgtLang, u"RU-RU"),
    Text(u"GridFontFace", &AppState::GridFontFace, u"Tahoma"),
    Text(u"GridFontSize", &AppState::GridFontSize, u"8"),
    Colour(u"GridFontColor", &AppState::GridFontColor, 0),
    Colour(u"GridFontBgColor", &AppState::GridFontBgColor, 15794175),
    Number(u"GridBold", &AppState::GridBold, 400),
    Number(u"GridItalic", &AppState::GridItalic, 0),
    Number(u"NumSplitItems", &AppState::NumSplitItems, 1000),
    Number(u"UseRegExp", &AppState::UseRegExp, 0),
    Text(u"SearchString", &AppState::SearchString, u""),
    Text(u"ReplaceString", &AppState::ReplaceString, u""),
    Number(u"SearchIgnoreCase", &AppState::SearchIgnoreCase, 0),
    Number(u"SearchReverse", &AppState::SearchReverse, 0),
    Number(u"SearchRegexMode", &AppState::SearchRegexMode, 0),
    Text(u"CustomFilterString", &AppState::CustomFilterString, u""),
    Number(u"StdFilterNum", &AppState::StdFilterNum, 0),
};

CStrW ToCStr(const std::u16string& s) {
    CStrW r;
    r.Assign(s.data(), static_cast<int>(s.size()));
    return r;
}

// Sets one stored field from the settings key (null: its default).
void SetStored(AppState& state, const StoredValue& v, const Key* settings) {
    if (v.text) {
        std::u16string s;
        state.*(v.text) = profile::FindString(settings, v.name, &s) ? ToCStr(s) : CStrW(v.textDefault);
        return;
    }
    // n starts at the default, so the field keeps the default when the value is not found.
    uint32_t n = v.numberDefault;
    profile::FindDword(settings, v.name, &n);
    if (v.number)
        state.*(v.number) = static_cast<int32_t>(n);
    else
        state.*(v.colour) = n;
}

} // namespace

AppState::AppState(keystore::KeyStore store) : store_(std::move(store)) { SetStoredDefaults(); }

void AppState::SetStoredDefaults() {
    for (const StoredValue& v : kStored)
        SetStored(*this, v, nullptr);
}

void AppState::LoadSettings() {
    Tree tree;
    // If the store fails to load, settings stays null and every stored field falls back to its
    // default.
    const Key* settings = store_.Load(&tree) == Status::Ok ? profile::SettingsKey(tree) : nullptr;
    for (const StoredValue& v : kStored)
        if (!pairHeld_ || (v.text != &AppState::SrcLang && v.text != &AppState::TgtLang))
            SetStored(*this, v, settings);
}

void AppState::SaveSettings() const {
    store_.Modify([this](Tree& tree) {
        Key* settings = tree.Create(profile::kSettingsKey);
        // If the settings key cannot be created, Invalid is returned before any value is written.
        if (!settings)
            return Status::Invalid;
        for (const StoredValue& v : kStored) {
            if (v.text) {
                const CStrW& s = this->*(v.text);
                settings->SetValue(v.name, ValueType::String,
                                   keystore::EncodeString(std::u16string_view(s.GetBuffer(), s.GetLength())));
            } else {
                // Signed fields are written as their bit pattern in a Dword, which LoadSettings
                // casts back.
                const uint32_t n = v.number ? static_cast<uint32_t>(this->*(v.number)) : this->*(v.colour);
                settings->SetValue(v.name, ValueType::Dword, keystore::EncodeDword(n));
            }
        }
        return Status::Ok;
    });
}

void AppState::ResetAll() {
    FirstRow = TotalRows = PageRows = 0;
    ColumnCount = 2;
    CurCol = CurRow = PrevCol = PrevRow = -1;
    CtrlDown = Modified = 0;
    DocPath.Empty();
    ColWidthSource = ColWidthTarget = 200;
    DetailRow = -1;
    MenuPointX = MenuPointY = -1;
    RemoveRtfAll = RemoveXml1All = RemoveXml2All = 0;
    TargetRow = -1;
    NewFileMode = 0;
    FreshSearch = 1;
    MatchSelected = 0;
    DetailSource.Empty();
    DetailTarget.Empty();
    StdFilterNum = -1;
    CustomFilterPath.Empty();
    FileLanguages.RemoveAll();
    // The pair must be released before LoadSettings so that the stored SrcLang and TgtLang are
    // read again.
    pairHeld_ = false;
    LoadSettings();
}

// Unlike ResetAll, this leaves pairHeld_ as it is, so a document's held pair outlasts the refill.
void AppState::ResetRowWindow(bool noRows) {
    FirstRow = TotalRows = 0;
    PageRows = noRows ? 0 : kMaxPageRows;
    ColumnCount = 2;
    CurCol = CurRow = PrevCol = PrevRow = -1;
    CtrlDown = 0;
    DetailRow = -1;
    FreshSearch = 1;
    MatchSelected = 0;
    DetailSource.Empty();
    DetailTarget.Empty();
    LoadSettings();
}
