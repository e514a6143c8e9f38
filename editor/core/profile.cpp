/*
 * Reads and writes Quillon's profile in the key store. Each reader loads a fresh Tree snapshot and
 * looks values up through SettingsKey, FindDword and FindString; each writer makes one
 * store.Modify call whose lambda edits the tree and returns the status. SettingsNotices::Start
 * sets aside a store that could not be loaded, installs the store's failure notice, and then runs
 * CheckSettingsSchema.
 */
#include "editor/core/profile.h"

#include <algorithm>

#include "text/files.h"

using keystore::Key;
using keystore::KeyStore;
using keystore::RootKey;
using keystore::Status;
using keystore::Tree;
using keystore::ValueType;

namespace profile {

const Key* SettingsKey(const Tree& tree) { return tree.Find(kSettingsKey); }

bool FindDword(const Key* key, std::u16string_view name, uint32_t* value) {
    const keystore::Value* v = key ? key->FindValue(name) : nullptr;
    if (!v || v->type != ValueType::Dword || v->data.size() != 4)
        return false;
    uint32_t r = 0;
    // DWORD data is four little-endian bytes: 78 56 34 12 give 0x12345678.
    for (int i = 3; i >= 0; --i)
        r = (r << 8) | static_cast<unsigned char>(v->data[i]);
    *value = r;
    return true;
}

bool FindString(const Key* key, std::u16string_view name, std::u16string* value) {
    const keystore::Value* v = key ? key->FindValue(name) : nullptr;
    if (!v || v->type != ValueType::String)
        return false;
    *value = keystore::DecodeString(v->data);
    // A stored string ends at its first zero unit, as a string read from the profile does.
    value->resize(std::min(value->size(), value->find(u'\0')));
    return true;
}

bool CheckSettingsSchema(const KeyStore& store) {
    Tree tree;
    uint32_t version = 0;
    // A store that loads and holds Version 9 or above needs nothing, and false is returned.
    if (store.Load(&tree) == Status::Ok && FindDword(SettingsKey(tree), u"Version", &version) &&
        version >= kSchemaVersion)
        return false;
    // Deleting the Quillon subkey and writing Version happen in one change, so true means both
    // were stored; Settings is created again below the deleted key.
    return store.Modify([](Tree& t) {
        if (Key* varnholt = t.Find(u"Software\\Varnholt"))
            varnholt->DeleteSubkey(u"Quillon");
        Key* settings = t.Create(kSettingsKey);
        if (!settings)
            return Status::Invalid;
        settings->SetValue(u"Version", ValueType::Dword, keystore::EncodeDword(kSchemaVersion));
        return Status::Ok;
    }) == Status::Ok;
}

namespace {

// A message made of the system's bytes (a path among them keeps each byte of its name; see PathFromNameBytes).
CStrW Text(const std::string& bytes) { return PathFromNameBytes(bytes); }

} // namespace

void SettingsNotices::Start(KeyStore& store) {
    storePath_ = store.StorePath();
    std::string reason;
    Tree tree;
    const Status status = store.Load(&tree, &reason);
    // Only Corrupt and IoError lead to setting the store aside; any other status starts normally.
    if (status == Status::Corrupt || status == Status::IoError) {
        std::string kept, why;
        const std::string head = "Quillon's settings in " + storePath_ + " could not be read (" + reason + ").";
        if (store.SetAside(&kept, &why) == Status::Ok) {
            prompts_.Fail(Text(head + " It starts with its default settings; the damaged file was kept as " + kept +
                               "."));
        } else {
            // The store cannot be saved, so ChangeFailed stays silent from now on.
            quiet_ = true;
            prompts_.Fail(Text(head + " It starts with its default settings and cannot save settings: the damaged "
                                      "file could not be moved aside (" +
                               why + ")."));
        }
    }
    store.SetFailureNotice([this](Status s, const std::string& why) { ChangeFailed(s, why); });
    // Its result is not used here.
    CheckSettingsSchema(store);
}

void SettingsNotices::ChangeFailed(Status status, const std::string& reason) {
    // A held lock is told each time; any other failure only the first time. A Locked failure does
    // not set toldFailure_, so a later failure of another kind is still told once.
    if (quiet_ || (status != Status::Locked && toldFailure_))
        return;
    toldFailure_ = toldFailure_ || status != Status::Locked;
    prompts_.Fail(Text("Quillon's settings were not saved in " + storePath_ + " (" + reason + ")."));
}

int32_t ReadSettingInt(const KeyStore& store, std::u16string_view name, int32_t defaultValue) {
    Tree tree;
    uint32_t v = 0;
    if (store.Load(&tree) == Status::Ok && FindDword(SettingsKey(tree), name, &v))
        return static_cast<int32_t>(v);
    return defaultValue;
}

std::u16string ReadSettingString(const KeyStore& store, std::u16string_view name, std::u16string_view defaultValue) {
    Tree tree;
    std::u16string v;
    if (store.Load(&tree) == Status::Ok && FindString(SettingsKey(tree), name, &v))
        return v;
    return std::u16string(defaultValue);
}

void WriteSettingInts(const KeyStore& store, std::initializer_list<std::pair<std::u16string_view, int32_t>> values) {
    store.Modify([&](Tree& t) {
        Key* settings = t.Create(kSettingsKey);
        if (!settings)
            return Status::Invalid;
        for (const auto& [name, value] : values)
            settings->SetValue(name, ValueType::Dword, keystore::EncodeDword(static_cast<uint32_t>(value)));
        return Status::Ok;
    });
}

// Builds the value names from a single digit, so indices 0 to 3 give File1 to File4.
static std::u16string RecentName(int i) { return u"File" + std::u16string(1, char16_t(u'1' + i)); }

std::vector<std::u16string> LoadRecentFiles(const KeyStore& store) {
    std::vector<std::u16string> files;
    Tree tree;
    if (store.Load(&tree) != Status::Ok)
        return files;
    const Key* key = tree.Find(kRecentFilesKey);
    // A missing key gives a null key, so FindString fails for each slot and the list is empty.
    for (int i = 0; i < kRecentFileCount; ++i) {
        std::u16string path;
        // Missing slots are skipped rather than ending the list: File1 and File3 alone give two
        // entries.
        if (FindString(key, RecentName(i), &path) && !path.empty())
            files.push_back(std::move(path));
    }
    return files;
}

void SaveRecentFiles(const KeyStore& store, const std::vector<std::u16string>& files) {
    store.Modify([&](Tree& t) {
        Key* key = t.Create(kRecentFilesKey);
        if (!key)
            return Status::Invalid;
        for (int i = 0; i < kRecentFileCount; ++i) {
            // Files past the fourth are dropped, and slots beyond files.size() are deleted so that
            // older entries do not survive a shorter list.
            if (i < static_cast<int>(files.size()))
                key->SetValue(RecentName(i), ValueType::String, keystore::EncodeString(files[i]));
            else
                key->DeleteValue(RecentName(i));
        }
        return Status::Ok;
    });
}

} // namespace profile
