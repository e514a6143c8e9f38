// Quillon's command ids: menu items, tool-bar buttons, accelerators and status-bar panes share them, so one
// rule for a command's state drives its menu item and its button alike.
#pragma once

namespace cmd {

// File
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 32788;
inline constexpr int kFileClose = 32771;
inline constexpr int kFileMru1 = 57616; // the four recently-used files: kFileMru1 .. kFileMru1 + 3
inline constexpr int kFileMruCount = 4;
inline constexpr int kAppExit = 57665;

// Edit
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditPaste = 57637;
inline constexpr int kGlobalRemoveRtf = 32782;  // check item
inline constexpr int kGlobalRemoveXml1 = 32783; // check item
inline constexpr int kGlobalRemoveXml2 = 32784; // check item
inline constexpr int kGlobalRestoreOriginals = 32803;
inline constexpr int kEditFind = 32807;
inline constexpr int kEditFindAccel = 57636; // Ctrl+F: the same handler as kEditFind
inline constexpr int kEditReplace = 32810;   // Ctrl+H

// View
inline constexpr int kViewScrollPages = 32790; // check item
inline constexpr int kViewScrollPagesAccel = 32791; // Alt+S
inline constexpr int kViewGoToLine = 32793;
inline constexpr int kViewGoToLineAccel = 32794; // Alt+L
inline constexpr int kViewDetailed = 32796; // check item
inline constexpr int kViewDetailedAccel = 32797; // Alt+D
inline constexpr int kNextPane = 57680;     // F6
inline constexpr int kPrevPane = 57681;     // Shift+F6

// Format
inline constexpr int kFormatFont = 32773;

// Data > Filters
inline constexpr int kFilterOff = 32812;
inline constexpr int kFilterStandard = 32813;
inline constexpr int kFilterCustom = 32814;

// Tools
inline constexpr int kSelectLangPair = 32772;

// Help
inline constexpr int kAppAbout = 57664;
inline constexpr int kHelpCustomFilterFormat = 32818;
inline constexpr int kHelpGeneral = 32819;

// The grid's context menu
inline constexpr int kPopupCut = 32779;
inline constexpr int kPopupCopy = 32780;
inline constexpr int kPopupPaste = 32781;
inline constexpr int kRowRemoveRtf = 32799;
inline constexpr int kRowRemoveXml1 = 32800;
inline constexpr int kRowRemoveXml2 = 32801;
inline constexpr int kRowRestoreOriginal = 32802;
inline constexpr int kRowDelete = 32804;
inline constexpr int kRowInsertBefore = 32805;
inline constexpr int kRowInsertAfter = 32806;
inline constexpr int kRemoveFromView = 32815;

// Status-bar panes and bars
inline constexpr int kPaneCapsLock = 59137;
inline constexpr int kPaneNumLock = 59138;
inline constexpr int kPaneScrollLock = 59139;
inline constexpr int kPaneSrcLang = 32785;
inline constexpr int kPaneTgtLang = 32786;
inline constexpr int kPaneRowRange = 32787;
inline constexpr int kToolBar = 59392;
inline constexpr int kStatusBar = 59393;

// The commands that need a loaded document: enabled by a successful Open or New, disabled by Close and while
// no document is loaded. kViewScrollPages is enabled only when the rows do not fit on one page. kEditUndo follows
// UndoCommandState instead (editor/core/command_states.h).
inline constexpr int kDocumentCommands[] = {
    kFileSave,       kFileSaveAs,       kFileClose,        kGlobalRemoveRtf, kGlobalRemoveXml1,
    kGlobalRemoveXml2, kGlobalRestoreOriginals, kEditFind, kEditReplace,
    kEditCut,        kEditCopy,         kEditPaste,        kViewScrollPages, kViewGoToLine,
    kViewDetailed,   kFilterStandard,   kFilterCustom,
};

} // namespace cmd
