// Quillon's stored profile in the key store: the key HKEY_CURRENT_USER\Software\Varnholt\Quillon with its
// section "Settings" (the settings record, the schema version, the window rectangle, the view modes) and the
// recently-used file list beside it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "editor/core/prompts.h"
#include "platform/keystore.h"

namespace profile {

inline constexpr char16_t kQuillonKey[] = u"Software\\Varnholt\\Quillon";
inline constexpr char16_t kSettingsKey[] = u"Software\\Varnholt\\Quillon\\Settings";
inline constexpr char16_t kRecentFilesKey[] = u"Software\\Varnholt\\Quillon\\Recent File List";
inline constexpr uint32_t kSchemaVersion = 9;
inline constexpr int kRecentFileCount = 4;

// The schema check of start-up: when "Version" in "Settings" cannot be read as a DWORD or is below 9 (compared
// unsigned), the whole Quillon key goes with everything below it and "Version" = 9 is written. Returns true
// when it emptied the key; a store that cannot be read or written (a corrupt file is never overwritten) is left
// as it is.
bool CheckSettingsSchema(const keystore::KeyStore& store);

// Tells the user through prompts what became of Quillon's settings store: the damage that start-up found and
// repaired (or could not), and later changes that could not be saved: a held lock each time a wait for it ends in
// vain, any other failure once. After a start that found the store beyond repair nothing more is said.
class SettingsNotices {
  public:
    explicit SettingsNotices(Prompts& prompts) : prompts_(prompts) {}
    SettingsNotices(const SettingsNotices&) = delete;
    SettingsNotices& operator=(const SettingsNotices&) = delete;

    // Start-up: a store that cannot be read (damaged, unreadable, a folder) is moved aside, kept and never
    // deleted, and said once, so that Quillon starts with its defaults and writes fresh settings; then the schema
    // check. Installs the notice of failed changes on store, which must not outlive this object.
    void Start(keystore::KeyStore& store);

  private:
    void ChangeFailed(keystore::Status status, const std::string& reason);

    Prompts& prompts_;
    std::string storePath_;
    bool quiet_ = false;       // the store cannot be saved, and the user knows
    bool toldFailure_ = false; // a failure other than a held lock was said
};

// One integer or string of "Settings"; a missing value, or one of another type, reads as the default.
int32_t ReadSettingInt(const keystore::KeyStore& store, std::u16string_view name, int32_t defaultValue);
std::u16string ReadSettingString(const keystore::KeyStore& store, std::u16string_view name,
                                 std::u16string_view defaultValue);
// Writes integers as DWORDs in one change of the store. Failures are not reported.
void WriteSettingInts(const keystore::KeyStore& store,
                      std::initializer_list<std::pair<std::u16string_view, int32_t>> values);

// Reading a snapshot of the tree: the helpers above and AppState use these on one loaded tree.
const keystore::Key* SettingsKey(const keystore::Tree& tree);
bool FindDword(const keystore::Key* key, std::u16string_view name, uint32_t* value);
bool FindString(const keystore::Key* key, std::u16string_view name, std::u16string* value);

// The recently-used files, most recent first: "File1" to "File4" of the "Recent File List" key. Empty names are
// skipped.
std::vector<std::u16string> LoadRecentFiles(const keystore::KeyStore& store);
void SaveRecentFiles(const keystore::KeyStore& store, const std::vector<std::u16string>& files);

} // namespace profile
