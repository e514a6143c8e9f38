// Quillon's document: the loaded TMX model and the flows that change which file is loaded or write it (open,
// new, save, close, exit, Save As and the exports), plus the document-wide tag commands.
//
// The document needs no display: it talks to its view, its dialogs and the frame through the ports below, so
// tests drive it with fakes. It keeps the shared state in AppState (DocPath, Modified, the tag modes) and tells
// the view what to refresh through DocumentView::OnUpdate.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/core/app_state.h"
#include "editor/core/command_states.h"
#include "editor/core/file_dialogs.h"
#include "editor/core/open_recode.h"
#include "editor/core/progress.h"
#include "editor/core/prompts.h"
#include "platform/replacefile.h"
#include "text/mappedfile.h"
#include "text/str.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"
#include "tmx/writers.h"

// What the document tells its view after a change.
enum class ViewHint : int {
    Refill = 1,  // the rows changed as a whole: reset the row window and fill the first page (or empty the grid)
    Repaint = 2, // the texts of the shown rows may have changed: repaint the grid
};

// The view as the document sees it.
class DocumentView {
  public:
    virtual ~DocumentView() = default;
    virtual void OnUpdate(ViewHint hint) = 0;
    // The two view modes: the scroll-pages pane and the detailed view.
    virtual bool ScrollPagesOn() const = 0;
    virtual bool DetailedOn() const = 0;
    // Close hides both panes that are on (the detailed view may ask whether to apply its edits first and
    // change the model).
    virtual void CloseViewModes() = 0;
    // After an open or a new document (with the stored values) and a cancelled Close (with the modes it hid): both
    // modes off, then each one turned on that is asked for.
    virtual void RestoreViewModes(bool scrollPages, bool detailed) = 0;
    // A text being typed in a cell's in-place editor goes into the model as an ended edit (as Return ends it), so
    // that what saves, closes or replaces the document sees it. A view without an in-place editor has none.
    virtual void CommitCellEdit() {}
    // Before a command changes the rows' texts: the text being typed in a cell and the detailed view's unapplied
    // edits go into the rows they were made in (the detailed view asks first), so that the command works on them
    // and nothing applied later writes an older text over its result. Without a detailed view, only the cell's.
    virtual void SettleEdits() { CommitCellEdit(); }
};

// The modal dialogs the document shows.
class DocumentDialogs {
  public:
    virtual ~DocumentDialogs() = default;
    // The language-pair dialog over state.FileLanguages; OK stores SrcLang and TgtLang (saving the settings)
    // and returns true.
    virtual bool SelectLangPair(AppState& state) = 0;
    // The language-pair dialog without a file (Tools > Select language pair); true on OK.
    virtual bool SelectLangPairSimple(AppState& state) = 0;
    // The split-size dialog (its new-file texts while state.NewFileMode is 1); OK stores NumSplitItems (saving
    // the settings) and returns true.
    virtual bool AskSplitCount(AppState& state) = 0;
};

// The frame as the document sees it.
class DocumentFrame {
  public:
    virtual ~DocumentFrame() = default;
    // The frame's caption: "<file name> - Quillon", or "Quillon" without a document (empty title).
    virtual void SetTitle(const CStrW& title) = 0;
    // A file opened or made: it goes to the top of the recently-used list.
    virtual void AddRecentFile(const CStrW& path) = 0;
    // A file that cannot be opened (missing, refused): it leaves the recently-used list.
    virtual void RemoveRecentFile(const CStrW& path) = 0;
};

// The ports of a document. view and frame may be null (no window yet, or a test that does not look at them);
// progress may be null.
struct DocumentPorts {
    Prompts* prompts = nullptr;
    FileDialogs* fileDialogs = nullptr;
    CommandStates* commands = nullptr;
    DocumentDialogs* dialogs = nullptr;
    Progress* progress = nullptr;
    DocumentView* view = nullptr;
    DocumentFrame* frame = nullptr;
};

struct SaveAsWriters;

// The new document: the template's head (its byte-order mark dropped, "@@-##" replaced by the source language,
// "<body>" added), one unit block, and the whole file with `units` empty units written atomically (1, or 0 with the
// reason; memory that ran out, in the writer as well, throws std::bad_alloc with the new file gone). The codes are
// written as attribute values that an XML parser reads back as the codes.
CStrW BuildNewDocumentHead(const CStrW& sourceLanguage);
CStrW BuildNewUnitBlock(const CStrW& sourceLanguage, const CStrW& targetLanguage);
int WriteNewDocument(const CStrW& path, const CStrW& sourceLanguage, const CStrW& targetLanguage, int units,
                     std::string* reason = nullptr);

class CQuillonDoc {
  public:
    CQuillonDoc(AppState& state, const DocumentPorts& ports);
    CQuillonDoc(const CQuillonDoc&) = delete;
    CQuillonDoc& operator=(const CQuillonDoc&) = delete;
    ~CQuillonDoc();

    CTmxModel& Model() { return model_; }
    const CTmxModel& Model() const { return model_; }
    AppState& State() { return state_; }
    const AppState& State() const { return state_; }
    DocumentPorts& Ports() { return ports_; }
    void SetView(DocumentView* view) { ports_.view = view; }

    // A file is loaded: the model's mapped file has lines.
    bool IsLoaded() const { return model_.IsLoaded(); }
    // The view, the detailed view and the replace commands call this after they changed the model.
    void SetModified() { state_.Modified = 1; }
    bool IsModified() const { return state_.Modified != 0; }
    // The document's file name (the part of DocPath after the last "/"), empty without a document.
    CStrW GetTitle() const;

    // Tells the view (when there is one).
    void UpdateAllViews(ViewHint hint);

    // ---- Opening ----
    // Opens path (from File > Open, the recently-used list, the command line or a dropped file; a name is taken
    // as it is, double quotes included): Close first, the encoding check with the offer to recode UTF-8 (a
    // plain-ASCII file included), the rewrite, the language scan, the pair dialog, a word when the file is cut
    // short, the load. True when the file is loaded and shown; false after its message, the document then empty
    // (except when Close's question was cancelled: the previous document stays). A file that cannot be opened
    // leaves the recently-used list; a cancelled or stopped open keeps it there.
    bool OnOpenDocument(const CStrW& path);
    // Closes the model and resets AppState.
    void DeleteContents();
    // Tools > Select language pair.
    void OnSelectLangPair();

    // ---- New, save, close, exit ----
    // File > New (the first call at start-up only initialises).
    bool OnNewDocument();
    // File > Save: OnSaveDocument(DocPath). Save, Save As and Close (and with it New, Open and Exit) first take
    // the text being typed in a cell into the model (DocumentView::CommitCellEdit).
    bool OnFileSave();
    // Saves to path: the full TMX replaces the file at once, also the document's own file (the model reads a copy
    // of its text). Before replacing the document's own file Save asks when another program changed it since it
    // was opened or last saved; a document that may not be written asks for another name.
    bool OnSaveDocument(const CStrW& path);
    // File > Close, also run first by New, Open, Exit and the frame's close. Its outcome is CloseProceeded(); a
    // cancelled Close leaves the document and its panes as they were.
    void OnFileClose();
    // False once the user cancelled Close's question.
    bool CloseProceeded() const { return closeProceeded_; }
    // File > Exit: runs Close; true when the program must now close its frame and end with exit code 1.
    bool OnAppExit();

    // ---- Global tag commands (check items) ----
    void OnGlobalRemoveRtf();
    void OnGlobalRemoveXml1();
    void OnGlobalRemoveXml2();
    void OnGlobalRestoreOriginals();

    // ---- Save As and exports ----
    void OnFileSaveAs();
    // Writes the chosen path as type (1 to 12, the order of the dialog's types); true when every file was
    // written.
    bool SaveAs(const CStrW& path, int type);

    // Whether the next New only initialises (start-up without a file).
    bool FirstNewPending() const { return firstNew_; }

  private:
    // The steps behind OnOpenDocument, OnNewDocument, OnSaveDocument and SaveAs, which catch what they throw when
    // memory runs out and say so (NoMemoryText).
    bool OpenDocument(const CStrW& path);
    // path is the new file's once it is chosen, written true once the file is written in full.
    bool NewDocument(CStrW& path, bool& written);
    bool SaveDocument(const CStrW& path);
    bool WriteAs(const CStrW& path, int type);
    // A step left because memory ran out: its gauge and its Stop go.
    void AbandonStep();
    // An open that memory ran out for: the document empty, then the message.
    void NoMemoryForOpen(const CStrW& path);
    // A New that memory ran out for: the document empty (unless Close ran short and the previous one stays), then
    // the message, which names the new file where it was written in full (written: its path; null before).
    // Hands the room back (MemoryRanShort) before it makes anything.
    void NoMemoryForNew(const CStrW* written);
    void Fail(const CStrW& text);
    // Ends the view's in-place edit of a cell (DocumentView::CommitCellEdit).
    void CommitCellEdit();
    // Settles the view's edits before a command changes the rows' texts (DocumentView::SettleEdits).
    void SettleEdits();
    // A command changed the texts the rows show without editing them (a tag mode turned off, the originals
    // restored). Before any Save the document's file holds the texts the model reads, so the rows now show what it
    // holds, or edits that keep the document modified anyway. After a Save it holds the texts shown then: the
    // document now differs from its file and is modified.
    void ShownTextsChanged();
    // A failed open: the document empty, then the message.
    void FailOpen(const CStrW& message);
    // An open of a file that cannot be opened: FailOpen, and the file leaves the recently-used list.
    void RefuseOpen(const CStrW& path, const CStrW& message);
    // RefuseOpen for a file whose reading failed with readError (a CFileReader's Error()).
    void RefuseUnreadable(const CStrW& path, int readError);
    // The open's map test: whether the file at path can be mapped; else false after the open's message, which names
    // the file and the reason.
    bool PassMapTest(const CStrW& path);
    // The open's message for a file at path that could not be opened or copied (error: a CMappedFile's Error()).
    void RefuseUnopened(const CStrW& path, int error);
    // Puts an open's rewritten file in place of the file (a file in the layout already has none); the stamp of the
    // file on disk as the document knows it afterwards: the new file's, or the file's as it was read where the
    // rewrite could not be put in place.
    FileStamp CommitRewrite(TmxPendingRewrite& rewrite);
    // Puts the original of a file recoded at open back under the file's name from its backup (the backup name goes
    // with it) while the file is still the recoded one as the recoding left it (recoded); otherwise, or when the
    // original cannot take its name, the file and the backup stay and the message says where the original is.
    // Throws nothing: where memory runs out for it, the file and the backup stay, and the backup's name moves to
    // originalKept_ for the open's message (said here unless unwinding, where the open's catch says it).
    void PutBackRecodedOriginal(const CStrW& path, CStrW& backup, const FileIdentity& recoded, bool unwinding);
    TmxProgress ProgressFn();
    void EndProgress();
    // Shows the loaded document of path, whose file on disk has stamp.
    void ShowLoaded(const CStrW& path, const FileStamp& stamp);
    void SetDocumentStates(bool loaded);
    void CheckTagModes();
    // CheckTagModes and a repaint of the rows after a tag command.
    void ShowTagModes();
    // Runs a removal of tags from every row; false when memory ran out, which is then said.
    bool RemoveTagsAllRows(const std::function<void()>& remove);
    bool AskOverwrite(const CStrW& path);
    // Says that path could not be written (error; ENOMEM: memory ran out). written (when given) is the other file of
    // the step, written in full before: the message says it stands.
    void ReportWriteFailure(const CStrW& path, int error, const CStrW* written = nullptr);
    using FullWriter = int (*)(const CTmxModel&, const CStrW&, const TmxProgress&);
    // Whether the file at path still has the stamp expected (the empty stamp: nothing there); else question is
    // asked (Yes/No/Cancel with cancel, else Yes/No) and answer set: Yes takes the file as it stands then for the
    // expected one and looks again (a change made while the question stood is asked about too); No or Cancel gives
    // false, and the file stays as the other program left it.
    bool ConfirmUnchanged(const CStrW& path, FileStamp& expected, const CStrW& question, bool cancel,
                          PromptAnswer& answer);
    // ConfirmUnchanged for a file whose name was chosen (in a dialog, or as a part of a chosen export) when it had
    // the stamp chosen.
    bool ConfirmChosenUnchanged(const CStrW& path, FileStamp& chosen, PromptAnswer& answer);
    // Runs a writer on the model with the gauge; false with the error of the failed step (0 when unknown). With a
    // check, each file the writer writes takes its name only when the check says yes (platform::CommitCheck).
    bool WriteModel(FullWriter writer, const CStrW& path, int& error, const platform::CommitCheck& check = {});
    // WriteModel of a file whose name was chosen when it had the stamp chosen: a change since is asked about before
    // the new file takes its name (No keeps the other program's file). A failure is reported with the file and the
    // reason (and the file written, when given: see ReportWriteFailure).
    bool Export(FullWriter writer, const CStrW& path, FileStamp chosen, const CStrW* written = nullptr);
    // The Save As dialog for a full TMX file, then that Save As.
    bool SaveUnderAnotherName();
    bool SaveSplit(const CStrW& path, const SaveAsWriters& writers);
    using SplitWriter = int (*)(const CTmxModel&, const CStrW&, TmxRowRange, const TmxProgress&);
    // The parts of SaveSplit from part on (part counts the parts written); n view rows, size rows a part, files
    // files a part (bases and write for each), chosen the stamps of the parts' files when the export was chosen.
    bool WriteSplitParts(int n, int size, int files, const CStrW (&bases)[2], SplitWriter (&write)[2],
                         std::vector<FileStamp>& chosen, const TmxProgress& progress, int& part);

    AppState& state_;
    DocumentPorts ports_;
    CTmxModel model_;
    bool closeProceeded_ = true;
    bool firstNew_ = true;
    // The document's file was saved since it was loaded.
    bool saved_ = false;
    // The state of the document's file as this document last read or wrote it.
    FileStamp knownStamp_;
    // The backup that holds the original of a file recoded at open, which could not be put back for want of memory
    // (empty otherwise), and the recoded file as the recoding left it: the open's no-memory message names the
    // backup and says what the file holds.
    CStrW originalKept_;
    FileIdentity originalRecoded_;
};
