// Quillon's shared record: the stored settings (17 values of the key store's "Settings" section) and the
// run-time state that the document, the frame, the view and the dialogs share.
//
// The key store is the master copy of the stored values: both resets end by loading them again, so a stored
// field changed in memory and not saved returns to its stored value at the next reset. A dialog that changes a
// stored field therefore calls SaveSettings as part of accepting the change. The one exception is the language
// pair of an open document (HoldLangPair).
//
// Only the user-interface thread uses it. Core classes take it by reference; the program has one.
#pragma once

#include <cstdint>

#include "platform/keystore.h"
#include "text/ptrarray.h"
#include "text/str.h"

class AppState {
  public:
    // The defaults of every field; the stored fields take the defaults of their stored values (the store is read
    // only by LoadSettings, after the start-up's schema check).
    explicit AppState(keystore::KeyStore store);

    // Reads the 17 stored values, each with its default when it is missing or of another type (SrcLang and
    // TgtLang only while no pair is held). Touches no other field.
    void LoadSettings();
    // Holds SrcLang and TgtLang as they are, the pair of the document just loaded, until the next ResetAll: what
    // the status bar shows and the exports name is the document's pair, whatever the store holds meanwhile (another
    // pair saved since, or nothing it can read).
    void HoldLangPair() { pairHeld_ = true; }
    // Writes the 17 stored values in one change of the store. Failures are not reported.
    void SaveSettings() const;
    // The state without a document; ends with LoadSettings, the pair no longer held.
    void ResetAll();
    // The state of a freshly filled grid (PageRows 0 when noRows, else 2000); ends with LoadSettings. Keeps
    // Modified, the paths, the column widths, the tag modes, TargetRow, StdFilterNum, CustomFilterPath and
    // FileLanguages.
    void ResetRowWindow(bool noRows);

    const keystore::KeyStore& Store() const { return store_; }

    static constexpr int32_t kMaxPageRows = 2000;

    // Row window and current cell. CurRow, PrevRow and DetailRow are grid rows (1 = first data row); the view
    // row of grid row g is FirstRow + g - 1.
    int32_t FirstRow = 0;
    int32_t TotalRows = 0;
    int32_t PageRows = 0;
    int32_t ColumnCount = 2;
    int32_t CurCol = -1;
    int32_t CurRow = -1;
    int32_t PrevCol = -1;
    int32_t PrevRow = -1;
    int32_t CtrlDown = 0;
    int32_t Modified = 0;
    CStrW SrcLang;                      // stored
    CStrW TgtLang;                      // stored
    uint32_t GridFontColor = 0;         // stored; 0x00BBGGRR
    uint32_t GridFontBgColor = 15794175; // stored; red 255, green 255, blue 240
    int32_t GridBold = 400;             // stored; a weight, bold only at 700
    int32_t GridItalic = 0;             // stored
    CStrW GridFontFace;                 // stored
    CStrW GridFontSize;                 // stored; points as decimal text
    CStrW DocPath;
    int32_t ColWidthSource = 200;
    int32_t ColWidthTarget = 200;
    int32_t DetailRow = -1;
    int32_t RemoveRtfAll = 0;
    int32_t RemoveXml1All = 0;
    int32_t RemoveXml2All = 0;
    CStrW DetailSource;
    CStrW DetailTarget;
    int32_t MenuPointX = -1;
    int32_t MenuPointY = -1;
    CStrArrayW FileLanguages;
    int32_t NumSplitItems = 1000; // stored
    int32_t TargetRow = -1;
    int32_t NewFileMode = 0;
    int32_t UseRegExp = 0;        // stored
    CStrW SearchString;           // stored
    CStrW ReplaceString;          // stored
    int32_t SearchIgnoreCase = 0; // stored
    int32_t FreshSearch = 1;
    int32_t MatchSelected = 0;
    int32_t SearchReverse = 0;    // stored
    int32_t StdFilterNum = 0;     // stored; -1 none chosen, 0 off, 1-6 a standard filter
    int32_t SearchRegexMode = 0;  // stored
    CStrW CustomFilterString;     // stored
    CStrW CustomFilterPath;

  private:
    void SetStoredDefaults();

    keystore::KeyStore store_;
    bool pairHeld_ = false;
};
