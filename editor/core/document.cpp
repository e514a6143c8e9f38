#include "editor/core/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/core/command_ids.h"
#include "editor/core/open_recode.h"
#include "editor/core/profile.h"
#include "editor/core/save_as.h"
#include "editor/core/settings_dialogs.h"
#include "platform/replacefile.h"
#include "resources/packed_texts.h"
#include "text/detect.h"
#include "text/encoding.h"
#include "text/filereader.h"
#include "text/files.h"
#include "text/mappedfile.h"
#include "tmx/linematch.h"
#include "tmx/rewrite.h"
#include "tmx/writers.h"
#include "tmx/xmlattr.h"

namespace {

constexpr char16_t kNoStorage[] = u"Not enough storage is available to open the file";
constexpr char16_t kNotUtf16[] = u"The file is not UTF-16 encoded. Before opening in the Quillon, please recode it to "
                                 u"UTF-16 (Unicode Little Endian).";
constexpr char16_t kNoLangPair[] = u"The file does not contain at least one Language Pair";
constexpr char16_t kLoadCanceled[] = u"Load file Canceled by User";
constexpr char16_t kNoSelectedPair[] = u"The file does not contain selected Language Pairs";
constexpr char16_t kNothingToDo[] = u"Nothing to do!";
constexpr char16_t kAnotherName[] = u"Please provide another filename!";

CStrW ErrorText(int error) {
    return error != 0 ? PathFromNameBytes(std::strerror(error)) : CStrW(u"the file could not be written completely");
}

// "<verb> the file <path>", what a step that ran out of memory was doing.
CStrW VerbFile(const char16_t* verb, const CStrW& path) {
    CStrW text(verb);
    text.Append(u" the file ");
    text.Append(path);
    return text;
}

CStrW FolderOf(const CStrW& path) {
    const int slash = path.FindChar(u'/', S_DEFAULT_OFFSET, true);
    return slash < 0 ? CStrW() : path.Mid(0, slash + 1);
}

// Why writing path failed: the error of the step that failed, else (a writer that refused before touching the
// file system) what the file system says of the target and its folder, else a general text.
CStrW WriteFailureReason(const CStrW& path, int error) {
    if (error != 0)
        return ErrorText(error);
    const std::string target = NameBytesFromPath(path);
    const std::string folder = NameBytesFromPath(FolderOf(path));
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ErrorText(EISDIR);
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
        return ErrorText(errno);
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
        return ErrorText(EACCES);
    return ErrorText(0);
}

// Why PrepareTmxFile gave no text.
CStrW PrepareFailureReason(int error) {
    switch (error) {
    case kTmxChangedWhileRead: return CStrW(u"it was changed by another program while it was read");
    case kTmxNotLittleEndian: return CStrW(u"it is UTF-16 big-endian text");
    default: return ErrorText(error);
    }
}

// Why a file could not be read: another program changed it while it was read (a CFileReader found it ended
// early), or the system's error.
CStrW ReadFailureReason(int error) {
    return PrepareFailureReason(error == CFileReader::kChanged ? kTmxChangedWhileRead : error);
}

// The stamp of the file at path (links followed); the empty stamp where nothing stands.
FileStamp StampOf(const CStrW& path) {
    FileStamp stamp;
    if (!ReadFileStamp(NameBytesFromPath(path).c_str(), stamp))
        stamp = FileStamp{};
    return stamp;
}

// Errors that say the file or its folder may not be written (as opposed to a write that failed).
bool IsRefusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

bool SamePath(const CStrW& a, const CStrW& b) {
    return !a.IsEmpty() && !b.IsEmpty() && IsSameFileW(a.GetBuffer(), b.GetBuffer()) != 0;
}

// The text as the value of a double-quoted attribute that reads back as the text (tmx_xml::AttributeEscape).
CStrW XmlEscaped(const CStrW& text) {
    CStrW out;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text.GetBuffer()[i];
        if (const char16_t* escaped = tmx_xml::AttributeEscape(c))
            out.Append(escaped);
        else
            out.Append(c);
    }
    return out;
}

// Why the pair cannot make a new document, or empty when it can: the loader finds a unit's two variants by their
// codes (compared ignoring case), so neither may be empty and they must differ; and a file holds only characters
// that XML can hold.
CStrW NewPairProblem(const CStrW& source, const CStrW& target) {
    const CStrW* const codes[2] = {&source, &target};
    const char16_t* const names[2] = {u"source", u"target"};
    CStrW text;
    for (int k = 0; k < 2; ++k) {
        const CStrW& code = *codes[k];
        uint32_t bad = 0;
        if (code.IsEmpty())
            text.Format(u"the %s language is empty", names[k]);
        else if (tmx_xml::FindNonXmlUnit(std::u16string_view(code.GetBuffer(), size_t(code.GetLength())), bad) !=
                 std::u16string_view::npos)
            text.Format(u"the %s language holds the character U+%04X, which a TMX file cannot hold", names[k],
                        unsigned(bad));
        if (!text.IsEmpty())
            return text;
    }
    if (tmx_lines::SameCode(source.GetBuffer(), source.GetLength(), target.GetBuffer(), target.GetLength()))
        text.Format(u"the source language %s and the target language %s are the same language", source.GetBuffer(),
                    target.GetBuffer());
    return text;
}

bool PutText(CReplaceFileWriter& out, const CStrW& text) {
    return out.Write(text.GetBuffer(), size_t(text.GetLength()) * sizeof(char16_t)) != 0;
}

} // namespace

CStrW BuildNewDocumentHead(const CStrW& sourceLanguage) {
    CStrW head;
    head.FromPackedText(NewDocumentTemplateBlob());
    if (head.GetLength() > 0 && head.GetBuffer()[0] == 0xFEFF)
        head = head.Mid(1, head.GetLength() - 1);
    head.ReplaceAll(u"@@-##", XmlEscaped(sourceLanguage).GetBuffer());
    head.Append(u"<body>\r\n");
    return head;
}

CStrW BuildNewUnitBlock(const CStrW& sourceLanguage, const CStrW& targetLanguage) {
    CStrW block;
    block.Format(u"<tu>\r\n<tuv xml:lang=\"%s\">\r\n<seg></seg>\r\n</tuv>\r\n<tuv xml:lang=\"%s\">\r\n<seg></seg>\r\n"
                 u"</tuv>\r\n</tu>\r\n",
                 XmlEscaped(sourceLanguage).GetBuffer(), XmlEscaped(targetLanguage).GetBuffer());
    return block;
}

int WriteNewDocument(const CStrW& path, const CStrW& sourceLanguage, const CStrW& targetLanguage, int units,
                     std::string* reason) {
    CReplaceFileWriter out; // makes the missing folders, unless the system refuses the name
    errno = 0;
    static const unsigned char kMark[2] = {0xFF, 0xFE};
    bool ok = out.OpenW(path.GetBuffer()) && out.Write(kMark, 2) && PutText(out, BuildNewDocumentHead(sourceLanguage));
    if (ok) {
        // The unit blocks in batches, so a million units need neither a million writes nor one huge text.
        const CStrW block = BuildNewUnitBlock(sourceLanguage, targetLanguage);
        CStrW batch;
        const int perBatch = 1024;
        for (int i = 0; i < perBatch && i < units; ++i)
            batch.Append(block);
        for (int left = units; ok && left > 0; left -= perBatch) {
            if (left < perBatch)
                batch = batch.Mid(0, block.GetLength() * left);
            ok = PutText(out, batch);
        }
        ok = ok && PutText(out, CStrW(u"</body>\r\n</tmx>\r\n")) && out.Commit();
    }
    // A writer that had no memory for its state says so in errno: the step's catch says it before a reason is made.
    if (!ok && errno == ENOMEM)
        throw std::bad_alloc();
    if (!ok && reason)
        *reason = NameBytesFromPath(WriteFailureReason(path, errno));
    return ok ? 1 : 0;
}

CQuillonDoc::CQuillonDoc(AppState& state, const DocumentPorts& ports) : state_(state), ports_(ports) {}

CQuillonDoc::~CQuillonDoc() = default;

CStrW CQuillonDoc::GetTitle() const { return FileNameOf(state_.DocPath); }

void CQuillonDoc::UpdateAllViews(ViewHint hint) {
    if (ports_.view)
        ports_.view->OnUpdate(hint);
}

void CQuillonDoc::DeleteContents() {
    model_.Close();
    state_.ResetAll();
    saved_ = false;
    knownStamp_ = FileStamp{};
}

void CQuillonDoc::Fail(const CStrW& text) {
    if (ports_.prompts)
        ports_.prompts->Fail(text);
}

void CQuillonDoc::FailOpen(const CStrW& message) {
    model_.Close();
    state_.ResetAll();
    Fail(message);
}

void CQuillonDoc::RefuseOpen(const CStrW& path, const CStrW& message) {
    FailOpen(message);
    if (ports_.frame)
        ports_.frame->RemoveRecentFile(path);
}

bool CQuillonDoc::PassMapTest(const CStrW& path) {
    int error = 0;
    {
        CMappedFile file;
        if (file.OpenW(path.GetBuffer()))
            return true;
        error = file.Error();
    }
    RefuseUnopened(path, error);
    return false;
}

void CQuillonDoc::RefuseUnopened(const CStrW& path, int error) {
    if (error == ENOMEM) {
        NoMemoryForOpen(path);
        return;
    }
    if (error == CMappedFile::kChanged) {
        RefuseUnreadable(path, error); // read while another program cut it short
        return;
    }
    CStrW text;
    switch (error) {
    case CMappedFile::kEmpty:
    case EFBIG:
    case EMFILE:
    case ENFILE:
        // Nothing to hold, too much to hold, or no file descriptor left to hold it with.
        text.Format(u"%s %s (%s).", kNoStorage, path.GetBuffer(),
                    error == CMappedFile::kEmpty ? u"it is empty" : ErrorText(error).GetBuffer());
        break;
    default:
        text.Format(u"The file %s could not be opened (%s).", path.GetBuffer(), ErrorText(error).GetBuffer());
        break;
    }
    if (error == EMFILE || error == ENFILE)
        FailOpen(text); // too many files open: the file stays in the recently-used list
    else
        RefuseOpen(path, text);
}

void CQuillonDoc::RefuseUnreadable(const CStrW& path, int readError) {
    if (readError == ENOMEM) {
        NoMemoryForOpen(path); // no memory to read it with: the file stays in the recently-used list
        return;
    }
    CStrW text;
    text.Format(u"The file %s could not be read (%s).", path.GetBuffer(), ReadFailureReason(readError).GetBuffer());
    RefuseOpen(path, text);
}

TmxProgress CQuillonDoc::ProgressFn() { return ProgressCallback(ports_.progress); }

void CQuillonDoc::EndProgress() { ReportProgress(ports_.progress, -1, 0, 0); }

// ---- Opening ----

namespace {

// What became of the file at path whose recoding at open was undone, or could not be: then backup holds its original,
// and the file is the recoded file as the recoding left it (recoded), or what another program made of it since.
CStrW RecodedFileKept(const CStrW& path, const CStrW& backup, const FileIdentity& recoded) {
    CStrW kept(u"The file is unchanged.");
    if (backup.IsEmpty())
        return kept;
    FileIdentity now;
    if (ReadFileIdentity(NameBytesFromPath(path), now) && now == recoded)
        kept.Format(u"The file was recoded to UTF-16; its original UTF-8 form is kept as %s.", backup.GetBuffer());
    else
        kept.Format(u"Another program has changed the file since it was recoded, so it is left as that program wrote "
                    u"it; its original UTF-8 form is kept as %s.",
                    backup.GetBuffer());
    return kept;
}

// Nothing stands at path (or a folder on the way is missing). Any other reason the system gives for the name (a file
// where a folder is wanted, as in "x.tmx/", a loop of links, a folder that may not be searched) is said as it is by
// the open that follows.
bool IsMissing(const CStrW& path) {
    struct stat st {};
    return ::stat(NameBytesFromPath(path).c_str(), &st) != 0 && errno == ENOENT;
}

// Whether the UTF-16 text of n units ends with the end tag "</tmx>", white space allowed after it and before its ">".
bool EndsWithTmxEndTag(const char16_t* units, int64_t n) {
    auto skipSpace = [&] {
        while (n > 0 && std::u16string_view(u" \t\r\n").find(units[n - 1]) != std::u16string_view::npos)
            --n;
    };
    skipSpace();
    if (n == 0 || units[n - 1] != u'>')
        return false;
    --n;
    skipSpace();
    const std::u16string_view tag = u"</tmx";
    return n >= int64_t(tag.size()) && std::u16string_view(units + n - tag.size(), tag.size()) == tag;
}

} // namespace

bool CQuillonDoc::OnOpenDocument(const CStrW& requested) {
    try {
        return OpenDocument(requested);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    MemoryRanShort();
    // Whatever the open made is gone by now (a pending rewrite dropped, a recoded file's original put back).
    CStrW path = requested;
    MakeAbsolutePath(path);
    NoMemoryForOpen(path);
    return false;
}

void CQuillonDoc::NoMemoryForOpen(const CStrW& path) {
    MemoryRanShort();
    // The document is left empty, as after any failed open; the file stays in the recently-used list.
    AbandonStep();
    DeleteContents();
    if (ports_.frame)
        ports_.frame->SetTitle(CStrW());
    SetDocumentStates(false);
    UpdateAllViews(ViewHint::Refill);
    const CStrW kept = RecodedFileKept(path, originalKept_, originalRecoded_);
    originalKept_ = CStrW();
    Fail(NoMemoryText(VerbFile(u"open", path), kept));
}

void CQuillonDoc::AbandonStep() {
    if (ports_.progress)
        ports_.progress->AllowStop(false);
    EndProgress();
}

bool CQuillonDoc::OpenDocument(const CStrW& requested) {
    if (IsLoaded()) {
        OnFileClose();
        if (!closeProceeded_)
            return false;
    }
    CStrW path = requested;
    MakeAbsolutePath(path);

    if (IsMissing(path)) {
        CStrW text;
        text.Format(u"The file %s does not exist.", path.GetBuffer());
        RefuseOpen(path, text);
        return false;
    }
    if (!PassMapTest(path))
        return false;
    // A UTF-16 file's line-end style (-1 here) is found by the rewrite, which reads the whole file anyway.
    int kind = 0, lineEndStyle = 0, byteOrder = 0, bom = 0, readError = 0;
    // A UTF-8 file is read whole to tell it: the window paints meanwhile.
    RunReportingProgress(ports_.progress, 0,
                         [&] { ClassifyTextFileKind(path, kind, lineEndStyle, byteOrder, bom, &readError); });
    if (readError != 0) {
        RefuseUnreadable(path, readError);
        return false;
    }
    if (kind == EncodingUtf16 && (byteOrder == ByteOrderBE || bom == BomUtf16BE)) {
        // The loader reads little-endian units only.
        RefuseOpen(path, kNotUtf16);
        return false;
    }
    // A file recoded below that is not opened in the end gets its original back, so a file that was not opened is
    // left as it was.
    struct RecodedOriginal {
        CQuillonDoc& doc;
        const CStrW& path;
        CStrW backup; // set once the file is recoded
        FileIdentity recoded;
        bool opened = false;
        const int exceptions = std::uncaught_exceptions();
        ~RecodedOriginal() {
            if (opened || backup.IsEmpty())
                return;
            // Left by memory that ran out (the one exception the open lets out): putting the original back takes
            // memory, so the room goes back first.
            const bool unwinding = std::uncaught_exceptions() > exceptions;
            if (unwinding)
                MemoryRanShort();
            doc.PutBackRecodedOriginal(path, backup, recoded, unwinding);
        }
    } original{*this, path, {}, {}};
    // A text of ASCII bytes only, which the classification calls 8-bit, is UTF-8 as well.
    const bool utf8 = kind == EncodingUtf8 || (kind == EncodingAnsi && FileIsAscii(path, &readError));
    if (readError != 0) {
        RefuseUnreadable(path, readError);
        return false;
    }
    if (utf8 && ports_.prompts && ports_.prompts->AskYesNo(OpenRecodeQuestion(path))) {
        OpenRecodeResult recoded = RecodeUtf8ForOpen(path, ports_.progress);
        if (!recoded.ok && recoded.noMemory) {
            // A recoded file whose original could not be put back stays: the message names the backup.
            originalKept_ = std::move(recoded.backupPath);
            originalRecoded_ = recoded.recoded;
            NoMemoryForOpen(path);
            return false;
        }
        if (!recoded.ok) {
            // A step that an exception ended and whose recoded file stays names the backup, as above.
            CStrW text;
            text.Format(u"The file %s could not be recoded to UTF-16: %s\n%s", path.GetBuffer(),
                        PathFromNameBytes(recoded.reason).GetBuffer(),
                        RecodedFileKept(path, recoded.backupPath, recoded.recoded).GetBuffer());
            RefuseOpen(path, text);
            return false;
        }
        original.backup = std::move(recoded.backupPath); // cannot fail: the original is put back however the open ends
        original.recoded = recoded.recoded;
    } else if (kind != EncodingUtf16) {
        RefuseOpen(path, kNotUtf16);
        return false;
    }
    if (!PassMapTest(path))
        return false;
    // One reading of the file puts it into the layout, lists its languages and makes the copy that is loaded. The
    // rewritten file is put in place of the file only once the document is opened: a file that is not opened keeps
    // its bytes and its date (the rewrite is dropped when `rewrite` goes).
    TmxOpenText prepared;
    TmxPendingRewrite rewrite;
    const int rewritten = PrepareTmxFile(NameBytesFromPath(path).c_str(), lineEndStyle, prepared, ProgressFn(), &rewrite);
    if (!rewritten && prepared.error == ENOMEM) {
        NoMemoryForOpen(path); // hands the room back before the gauge goes
        return false;
    }
    EndProgress();
    if (!rewritten) {
        CStrW text;
        text.Format(u"The file %s could not be prepared for loading (%s).\nThe file is unchanged.", path.GetBuffer(),
                    PrepareFailureReason(prepared.error).GetBuffer());
        RefuseOpen(path, text);
        return false;
    }
    DeleteContents(); // also empties DocPath

    state_.FileLanguages.RemoveAll();
    for (int i = 0; i < prepared.languages.GetCount(); ++i)
        state_.FileLanguages.Add(*prepared.languages.ElementAt(i));
    if (state_.FileLanguages.GetCount() < 2) {
        RefuseOpen(path, kNoLangPair);
        return false;
    }
    if (!ports_.dialogs || !ports_.dialogs->SelectLangPair(state_)) {
        FailOpen(kLoadCanceled);
        return false;
    }
    if (!EndsWithTmxEndTag(static_cast<const char16_t*>(prepared.text.GetView()), int64_t(prepared.text.GetSize() / 2))) {
        CStrW text;
        text.Format(u"The file %s seems cut short: it does not end with </tmx>. Units after the cut are missing.",
                    path.GetBuffer());
        Fail(text);
    }
    if (ports_.progress)
        ports_.progress->AllowStop(true);
    model_.LoadTmx(prepared, path, LanguageAsInFile(state_, state_.SrcLang), LanguageAsInFile(state_, state_.TgtLang),
                   ProgressFn(), [this] { return ports_.progress && ports_.progress->StopRequested(); });
    const bool stopped = ports_.progress && ports_.progress->StopRequested();
    if (ports_.progress)
        ports_.progress->AllowStop(false);
    EndProgress();
    if (stopped) {
        DeleteContents();
        UpdateAllViews(ViewHint::Refill);
        return false;
    }
    if (model_.GetViewRowCount() == 0) {
        FailOpen(kNoSelectedPair);
        return false;
    }
    // The document is shown before the rewrite is put in place: whatever runs out of memory while it is shown
    // leaves the file as it was. Nothing that follows the rename can fail.
    ShowLoaded(path, rewrite.Original());
    knownStamp_ = CommitRewrite(rewrite);
    original.opened = true;
    firstNew_ = false;
    return true;
}

FileStamp CQuillonDoc::CommitRewrite(TmxPendingRewrite& rewrite) {
    const bool pending = rewrite.Pending();
    FileStamp written = model_.File.GetStamp(); // the file as the document's copy holds it
    const bool committed = rewrite.Commit(ProgressFn(), &written);
    // The file is in place: hiding the gauge cannot undo that (a gauge that cannot be hidden is left to the next).
    if (pending)
        RunCatchingNoMemory([this] { EndProgress(); });
    if (committed)
        return written;
    // The rewrite could not be written or put in place (another program changed the file since it was read, the
    // user may not write the file or its folder, a full disk): the file stays on disk as it was read and the
    // document opens from its copy. Save then finds the file as the document knows it, and asks only when another
    // program changed it; where it may not write the file it asks for another name, as for any such file.
    return rewrite.Original();
}

void CQuillonDoc::PutBackRecodedOriginal(const CStrW& path, CStrW& backup, const FileIdentity& recoded,
                                         bool unwinding) {
    // Runs in the open's guard, which may throw nothing. What runs out of memory comes before any file is renamed.
    const bool said = RunCatchingNoMemory([&] {
        int error = 0;
        const PutBack result = ::PutBackRecodedOriginal(path, backup, recoded, error);
        if (result == PutBack::Done)
            return;
        CStrW text;
        if (result == PutBack::Changed)
            text.Format(u"The file %s was not opened. Another program has changed it since it was recoded, so it "
                        u"is left as that program wrote it.\nIts original UTF-8 form is kept as %s.",
                        path.GetBuffer(), backup.GetBuffer());
        else
            text.Format(u"The file %s was not opened, and its original UTF-8 form could not be put back from %s "
                        u"(%s).",
                        path.GetBuffer(), backup.GetBuffer(), ErrorText(error).GetBuffer());
        Fail(text);
    });
    if (said)
        return;
    // The recoded file (or what another program made of it since) stays, and the backup holds the original.
    originalKept_ = std::move(backup);
    originalRecoded_ = recoded;
    if (!unwinding)
        RunCatchingNoMemory([&] { NoMemoryForOpen(path); });
}

void CQuillonDoc::ShowLoaded(const CStrW& path, const FileStamp& stamp) {
    state_.HoldLangPair(); // the pair the rows were loaded for
    state_.DocPath = path;
    knownStamp_ = stamp;
    if (ports_.frame) {
        ports_.frame->SetTitle(GetTitle());
        ports_.frame->AddRecentFile(path);
    }
    UpdateAllViews(ViewHint::Refill);
    if (ports_.view) {
        const auto& store = state_.Store();
        ports_.view->RestoreViewModes(profile::ReadSettingInt(store, u"ScrollPages", 0) != 0,
                                      profile::ReadSettingInt(store, u"DetailedView", 0) != 0);
    }
    SetDocumentStates(true);
}

void CQuillonDoc::OnSelectLangPair() {
    if (IsLoaded()) {
        Fail(u"Please Close current Document first");
        return;
    }
    if (ports_.dialogs && ports_.dialogs->SelectLangPairSimple(state_) && ports_.frame)
        ports_.frame->SetTitle(GetTitle()); // redraws the frame with the new pair in its panes
}

void CQuillonDoc::SetDocumentStates(bool loaded) {
    CommandStates* states = ports_.commands;
    if (!states)
        return;
    if (!loaded) {
        SetNoDocumentStates(*states);
        return;
    }
    states->Enable(cmd::kDocumentCommands, true);
    states->Enable(cmd::kViewScrollPages, state_.TotalRows > state_.PageRows);
    states->Enable(cmd::kSelectLangPair, false);
    for (int id : {cmd::kFilterStandard, cmd::kFilterCustom})
        states->Show(id, true);
}

// ---- New ----

bool CQuillonDoc::OnNewDocument() {
    std::optional<CStrW> path; // made inside, as even an empty string takes memory
    bool written = false;
    try {
        return NewDocument(path.emplace(), written);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    NoMemoryForNew(written ? &*path : nullptr); // makes nothing before it hands the room back
    return false;
}

void CQuillonDoc::NoMemoryForNew(const CStrW* written) {
    MemoryRanShort();
    AbandonStep();
    // A document still loaded is the previous one where Close ran short; once the new file is written, whatever is
    // loaded is the new one, perhaps half read: it goes.
    if (written || !IsLoaded()) {
        DeleteContents();
        if (ports_.frame)
            ports_.frame->SetTitle(CStrW());
        SetDocumentStates(false);
        UpdateAllViews(ViewHint::Refill);
    }
    // A file written in full stays: the user may open it where more memory is free.
    CStrW kept;
    if (written)
        kept.Format(u"The new file %s was written in full, but it is not open.", written->GetBuffer());
    Fail(NoMemoryText(CStrW(u"make a new document"), kept));
}

bool CQuillonDoc::NewDocument(CStrW& path, bool& written) {
    if (firstNew_) {
        firstNew_ = false;
        DeleteContents();
        return true;
    }
    if (IsLoaded()) {
        OnFileClose();
        if (!closeProceeded_)
            return false;
    }
    if (!ports_.fileDialogs)
        return false;
    // A pair that cannot make a document is refused before anything is asked or written.
    const CStrW problem = NewPairProblem(state_.SrcLang, state_.TgtLang);
    if (!problem.IsEmpty()) {
        CStrW text;
        text.Format(u"No new document was made: %s.\nPlease choose another language pair with Tools > Select "
                    u"language pair.",
                    problem.GetBuffer());
        Fail(text);
        return false;
    }
    FileDialogRequest request;
    request.save = true;
    request.defaultExtension = u".tmx";
    request.filters = {{CStrW(u"Lang Pair TMX File (*.tmx)"), CStrW(u"*.tmx")}};
    FileDialogResult chosen = ports_.fileDialogs->Ask(request);
    if (!chosen.accepted)
        return false;
    path = chosen.path;
    MakeAbsoluteSavePath(path);
    FileStamp named = StampOf(path);
    if (FileExistsStrW(path) && !AskOverwrite(path))
        return false;

    state_.NewFileMode = 1;
    const bool accepted = ports_.dialogs && ports_.dialogs->AskSplitCount(state_);
    state_.NewFileMode = 0;
    if (!accepted || state_.NumSplitItems <= 0)
        return false;

    std::string reason;
    PromptAnswer answer = PromptAnswer::Yes;
    const platform::ScopedCommitCheck check(
        [&](const std::string&) { return ConfirmChosenUnchanged(path, named, answer); });
    if (!WriteNewDocument(path, state_.SrcLang, state_.TgtLang, state_.NumSplitItems, &reason)) {
        if (answer != PromptAnswer::Yes)
            return false; // the other program's file stays
        CStrW text;
        text.Format(u"The file %s could not be written: %s", path.GetBuffer(), PathFromNameBytes(reason).GetBuffer());
        Fail(text);
        return false;
    }
    written = true;
    DeleteContents();
    // Read back as the open reads a file, and a file that cannot be read said as the open says it.
    const int loaded = model_.LoadTmx(path, state_.SrcLang, state_.TgtLang, ProgressFn());
    const int readError = loaded ? 0 : model_.File.Error();
    if (readError == ENOMEM) {
        NoMemoryForNew(&path); // hands the room back before the gauge goes
        return false;
    }
    EndProgress();
    if (readError != 0) {
        RefuseUnopened(path, readError);
        return false;
    }
    if (model_.GetViewRowCount() == 0) {
        FailOpen(kNoSelectedPair);
        return false;
    }
    ShowLoaded(path, model_.File.GetStamp());
    return true;
}

bool CQuillonDoc::AskOverwrite(const CStrW& path) {
    CStrW text;
    text.Format(u"The file %s already exists. Overwrite?", FileNameOf(path).GetBuffer());
    return ports_.prompts && ports_.prompts->AskYesNo(text);
}

// ---- Save ----

void CQuillonDoc::CommitCellEdit() {
    if (ports_.view)
        ports_.view->CommitCellEdit();
}

void CQuillonDoc::SettleEdits() {
    if (ports_.view)
        ports_.view->SettleEdits();
}

bool CQuillonDoc::OnFileSave() {
    CommitCellEdit();
    return OnSaveDocument(state_.DocPath);
}

void CQuillonDoc::ReportWriteFailure(const CStrW& path, int error, const CStrW* written) {
    CStrW text;
    if (error == ENOMEM)
        text = NoMemoryText(VerbFile(u"write", path), CStrW(u"The file is unchanged."));
    else
        text.Format(u"The file %s could not be written: %s", path.GetBuffer(),
                    WriteFailureReason(path, error).GetBuffer());
    if (written)
        text.Append(CStrW().Format(u"\nThe other file, %s, was written in full.", written->GetBuffer()));
    Fail(text);
}

bool CQuillonDoc::OnSaveDocument(const CStrW& path) {
    try {
        return SaveDocument(path);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    MemoryRanShort();
    // The writer's new file is gone with it: the file and the document stay as they were (still modified).
    AbandonStep();
    Fail(NoMemoryText(VerbFile(u"save", path), CStrW(u"The file and the document are unchanged.")));
    return false;
}

bool CQuillonDoc::SaveDocument(const CStrW& path) {
    if (!IsLoaded())
        return true;
    if (!SamePath(path, state_.DocPath))
        return Export(SaveFullTmx, path, StampOf(path));
    if (!state_.Modified)
        return true;
    if (!saved_ && !model_.HasChanges()) {
        state_.Modified = 0;
        return true;
    }
    // Made before the file is written: once it is replaced, nothing that may run out of memory is left to do.
    const std::string docPath = NameBytesFromPath(state_.DocPath);
    // Another program's change is asked about before the file is written, and once more when the new file is
    // complete, just before it takes the file's name: what was changed meanwhile is not replaced unasked.
    CStrW question;
    question.Format(u"The file %s was changed by another program since it was opened. Replace it with this "
                    u"document?",
                    state_.DocPath.GetBuffer());
    FileStamp expected = knownStamp_;
    PromptAnswer answer = PromptAnswer::Yes;
    if (!ConfirmUnchanged(state_.DocPath, expected, question, true, answer))
        return answer == PromptAnswer::No && SaveUnderAnotherName();
    // The full file replaces the document's file at once: the model reads its own copy of the text.
    int error = 0;
    std::string written; // the file the new one replaced (through a link, the file the link named)
    const platform::CommitCheck check = [&](const std::string& target) {
        written = target;
        return ConfirmUnchanged(state_.DocPath, expected, question, true, answer);
    };
    if (!WriteModel(SaveFullTmx, state_.DocPath, error, check)) {
        if (answer == PromptAnswer::Cancel)
            return false; // the other program's file stays, the document keeps its edits
        if (answer == PromptAnswer::No)
            return SaveUnderAnotherName();
        if (IsRefusal(error)) {
            // A read-only file or folder: said, then another name is asked for.
            CStrW text;
            text.Format(u"The file %s cannot be written (%s). Choose another name to save the document.",
                        state_.DocPath.GetBuffer(), ErrorText(error).GetBuffer());
            Fail(text);
            return SaveUnderAnotherName();
        }
        ReportWriteFailure(state_.DocPath, error);
        return false;
    }
    saved_ = true;
    // The file written is the one the document knows now (a link pointed elsewhere meanwhile is asked about next).
    if (!ReadFileStamp(written.empty() ? docPath.c_str() : written.c_str(), knownStamp_))
        knownStamp_ = FileStamp{}; // unknown: the next Save asks
    state_.Modified = 0;
    return true;
}

bool CQuillonDoc::SaveUnderAnotherName() {
    if (!ports_.fileDialogs)
        return false;
    FileDialogRequest request;
    request.save = true;
    request.initialPath = FolderOf(state_.DocPath);
    request.defaultExtension = u".tmx";
    request.filters = {SaveAsFilters()[0]};
    const FileDialogResult chosen = ports_.fileDialogs->Ask(request);
    return chosen.accepted && SaveAs(chosen.path, 1);
}

// ---- Close and exit ----

void CQuillonDoc::OnFileClose() {
    closeProceeded_ = true;
    CommitCellEdit();
    state_.SaveSettings();
    // The panes open at the document's close are stored for the next document; a Close without a document
    // (Exit after Close) keeps what its close stored.
    const bool scrollPages = ports_.view && ports_.view->ScrollPagesOn();
    const bool detailed = ports_.view && ports_.view->DetailedOn();
    if (ports_.view && IsLoaded())
        profile::WriteSettingInts(state_.Store(),
                                  {{u"ScrollPages", scrollPages ? 1 : 0}, {u"DetailedView", detailed ? 1 : 0}});
    if (ports_.view)
        ports_.view->CloseViewModes();
    // Changes since the last Save (or, after one, any edit: it may have undone what was saved) are asked about.
    if (IsLoaded() && state_.Modified && (saved_ || model_.HasChanges())) {
        CStrW question;
        question.Format(u"Do you want to save changes to %s?", state_.DocPath.GetBuffer());
        const PromptAnswer answer = ports_.prompts ? ports_.prompts->AskYesNoCancel(question) : PromptAnswer::Cancel;
        if (answer == PromptAnswer::Cancel || (answer == PromptAnswer::Yes && !OnSaveDocument(state_.DocPath))) {
            // Cancelled, or the save failed: the document stays open with its changes and its panes.
            closeProceeded_ = false;
            if (ports_.view)
                ports_.view->RestoreViewModes(scrollPages, detailed);
            return;
        }
    }
    DeleteContents();
    if (ports_.frame)
        ports_.frame->SetTitle(CStrW());
    SetDocumentStates(false);
    UpdateAllViews(ViewHint::Refill);
}

bool CQuillonDoc::OnAppExit() {
    OnFileClose();
    return closeProceeded_;
}

// ---- Global tag commands ----

void CQuillonDoc::CheckTagModes() {
    if (!ports_.commands)
        return;
    ports_.commands->Check(cmd::kGlobalRemoveRtf, state_.RemoveRtfAll != 0);
    ports_.commands->Check(cmd::kGlobalRemoveXml1, state_.RemoveXml1All != 0);
    ports_.commands->Check(cmd::kGlobalRemoveXml2, state_.RemoveXml2All != 0);
}

void CQuillonDoc::ShownTextsChanged() {
    if (saved_)
        state_.Modified = 1;
}

void CQuillonDoc::ShowTagModes() {
    // The rows are changed by now: what runs out of memory here is only said.
    RunSayingNoMemory(ports_.prompts, u"show the changed rows", nullptr, [this] {
        CheckTagModes();
        UpdateAllViews(ViewHint::Repaint);
    });
}

bool CQuillonDoc::RemoveTagsAllRows(const std::function<void()>& remove) {
    if (RunCatchingNoMemory(remove))
        return true;
    // Each segment is stripped whole or not at all: the rows before the one that ran out keep their tags removed,
    // the others keep their tags. The mode stays off; the document may now differ from its file.
    if (model_.HasChanges())
        state_.Modified = 1;
    ShowTagModes();
    Fail(NoMemoryText(CStrW(u"remove the tags from every row"),
                      CStrW(u"They were removed from the rows before it ran out; the others keep their tags.")));
    return false;
}

void CQuillonDoc::OnGlobalRemoveRtf() {
    if (model_.GetViewRowCount() == 0)
        return;
    SettleEdits();
    if (!state_.RemoveRtfAll) {
        if (!RemoveTagsAllRows([&] { model_.RemoveRtfAllRows(); }))
            return;
        state_.RemoveRtfAll = 1;
        state_.Modified = 1;
    } else {
        model_.UndoRtfAllRows(); // every row, so also the rows a filter hides
        state_.RemoveRtfAll = 0;
        ShownTextsChanged();
    }
    ShowTagModes();
}

void CQuillonDoc::OnGlobalRemoveXml1() {
    if (model_.GetViewRowCount() == 0)
        return;
    SettleEdits();
    if (!state_.RemoveXml1All) {
        if (!RemoveTagsAllRows([&] { model_.RemoveXmlAllRows(1); }))
            return;
        state_.RemoveXml1All = 1;
        state_.Modified = 1;
    } else {
        model_.UndoXmlAllRows(1);
        state_.RemoveXml1All = 0;
        state_.RemoveXml2All = 0;
        ShownTextsChanged();
    }
    ShowTagModes();
}

void CQuillonDoc::OnGlobalRemoveXml2() {
    if (model_.GetViewRowCount() == 0)
        return;
    SettleEdits();
    if (!state_.RemoveXml2All) {
        if (!RemoveTagsAllRows([&] { model_.RemoveXmlAllRows(2); }))
            return;
        state_.RemoveXml1All = 1;
        state_.RemoveXml2All = 1;
        state_.Modified = 1;
    } else {
        model_.UndoXmlAllRows(2);
        state_.RemoveXml2All = 0;
        ShownTextsChanged();
    }
    ShowTagModes();
}

void CQuillonDoc::OnGlobalRestoreOriginals() {
    if (model_.GetViewRowCount() == 0)
        return;
    SettleEdits();
    model_.RestoreAllRows();
    state_.RemoveRtfAll = state_.RemoveXml1All = state_.RemoveXml2All = 0;
    ShownTextsChanged();
    ShowTagModes();
}

// ---- Save As and exports ----

void CQuillonDoc::OnFileSaveAs() {
    CommitCellEdit();
    if (model_.GetViewRowCount() == 0 || state_.DocPath.IsEmpty()) {
        Fail(kNothingToDo);
        return;
    }
    if (!ports_.fileDialogs)
        return;
    FileDialogRequest request;
    request.save = true;
    request.initialPath = FolderOf(state_.DocPath);
    request.filters = SaveAsFilters();
    FileDialogResult chosen = ports_.fileDialogs->Ask(request);
    if (!chosen.accepted)
        return;
    SaveAs(chosen.path, chosen.filterIndex + 1);
}

bool CQuillonDoc::SaveAs(const CStrW& chosenPath, int type) {
    try {
        return WriteAs(chosenPath, type);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    MemoryRanShort();
    AbandonStep();
    Fail(NoMemoryText(VerbFile(u"write", chosenPath), CStrW(u"The file is unchanged.")));
    return false;
}

bool CQuillonDoc::WriteAs(const CStrW& chosenPath, int type) {
    CStrW path = chosenPath;
    MakeAbsoluteSavePath(path);
    if (SamePath(path, state_.DocPath)) {
        Fail(kAnotherName);
        return false;
    }
    const SaveAsWriters writers = WritersOfSaveAsType(type);
    if (!writers.single && !writers.split) {
        Fail(kNothingToDo);
        return false;
    }
    if (writers.split)
        return SaveSplit(path, writers);

    if (writers.monolingual) {
        const CStrW source = MonolingualPath(path, state_.SrcLang);
        const CStrW target = MonolingualPath(path, state_.TgtLang);
        if (SamePath(source, state_.DocPath) || SamePath(target, state_.DocPath)) {
            Fail(kAnotherName);
            return false;
        }
        const FileStamp chosen[2] = {StampOf(source), StampOf(target)};
        if (FileExistsStrW(source) || FileExistsStrW(target)) {
            CStrW text;
            text.Format(u"The files %s or %s already exist. Overwrite?", FileNameOf(source).GetBuffer(),
                        FileNameOf(target).GetBuffer());
            if (!ports_.prompts || !ports_.prompts->AskYesNo(text))
                return false;
        }
        // The source's file stands once written: a failure of the target's says so.
        return Export(ExportSourceTxt, source, chosen[0]) && Export(ExportTargetTxt, target, chosen[1], &source);
    }
    if (type == 9 && FileNameOf(path).FindChar(u'.') < 0)
        path.Append(u".txt");
    if (SamePath(path, state_.DocPath)) {
        Fail(kAnotherName);
        return false;
    }
    const FileStamp chosen = StampOf(path);
    if (FileExistsStrW(path) && !AskOverwrite(path))
        return false;
    return Export(writers.single, path, chosen);
}

bool CQuillonDoc::ConfirmUnchanged(const CStrW& path, FileStamp& expected, const CStrW& question, bool cancel,
                                   PromptAnswer& answer) {
    for (;;) {
        const FileStamp now = StampOf(path);
        if (now == expected)
            return true;
        EndProgress(); // the question stands alone; the new file waits without a name meanwhile
        answer = !ports_.prompts ? PromptAnswer::Cancel
                 : cancel        ? ports_.prompts->AskYesNoCancel(question)
                 : ports_.prompts->AskYesNo(question) ? PromptAnswer::Yes
                                                      : PromptAnswer::No;
        if (answer != PromptAnswer::Yes)
            return false;
        // Yes replaces the file as it stood when asked; a change made while the question stood is asked about too.
        expected = now;
    }
}

bool CQuillonDoc::WriteModel(FullWriter writer, const CStrW& path, int& error, const platform::CommitCheck& check) {
    std::optional<platform::ScopedCommitCheck> scope;
    if (check)
        scope.emplace(check);
    errno = 0;
    int ok = 0;
    try {
        ok = writer(model_, path, ProgressFn());
        error = ok ? 0 : errno; // the writer leaves the error of its failed step
    } catch (const std::bad_alloc&) {
        error = ENOMEM; // its new file is gone with it, the target untouched
    } catch (const std::length_error&) {
        error = ENOMEM;
    }
    if (error == ENOMEM)
        MemoryRanShort();
    // A file written stays written: a gauge that cannot be hidden for want of memory does not make it a failure.
    RunCatchingNoMemory([this] { EndProgress(); });
    return ok != 0;
}

bool CQuillonDoc::ConfirmChosenUnchanged(const CStrW& path, FileStamp& chosen, PromptAnswer& answer) {
    CStrW question;
    question.Format(u"The file %s was changed by another program since its name was chosen. Replace it?",
                    path.GetBuffer());
    return ConfirmUnchanged(path, chosen, question, false, answer);
}

bool CQuillonDoc::Export(FullWriter writer, const CStrW& path, FileStamp chosen, const CStrW* written) {
    // A file named in the dialog is replaced as it stood then: a change made since (while the file was written, say)
    // is asked about just before the new file takes its name.
    PromptAnswer answer = PromptAnswer::Yes;
    int error = 0;
    if (WriteModel(writer, path, error,
                   [&](const std::string&) { return ConfirmChosenUnchanged(path, chosen, answer); }))
        return true;
    if (answer == PromptAnswer::Yes)
        ReportWriteFailure(path, error, written);
    return false; // No: the other program's file stays
}

bool CQuillonDoc::SaveSplit(const CStrW& path, const SaveAsWriters& writers) {
    if (!ports_.dialogs || !ports_.dialogs->AskSplitCount(state_))
        return false;
    const int n = model_.GetViewRowCount();
    const int size = state_.NumSplitItems > 0 ? state_.NumSplitItems : 1;
    // A part is one file, or a source file and a target file.
    const int files = writers.monolingual ? 2 : 1;
    const CStrW bases[2] = {writers.monolingual ? MonolingualPath(path, state_.SrcLang) : path,
                            writers.monolingual ? MonolingualPath(path, state_.TgtLang) : CStrW()};
    SplitWriter write[2] = {writers.split, ExportSplitTargetTxt};
    // The parts are replaced as they stand now that the export is chosen: a part that another program changes
    // meanwhile is asked about before the new part takes its name.
    std::vector<FileStamp> chosen;
    chosen.reserve(size_t((n + size - 1) / size) * size_t(files));
    for (int start = 0, part = 0; start < n; start += size, ++part) {
        for (int f = 0; f < files; ++f) {
            CStrW name = bases[f];
            MakeSplitPartName(name, part);
            chosen.push_back(StampOf(name));
        }
    }
    // The gauge runs once over the whole export and ends before any message.
    const TmxProgress progress = ProgressFn();
    int part = 0;
    try {
        return WriteSplitParts(n, size, files, bases, write, chosen, progress, part);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    MemoryRanShort();
    // Between two parts (the rows' marks are clear then): the parts written stay.
    AbandonStep();
    Fail(NoMemoryText(VerbFile(u"write", path), CStrW().Format(u"%d part(s) were written.", part)));
    return false;
}

bool CQuillonDoc::WriteSplitParts(int n, int size, int files, const CStrW (&bases)[2], SplitWriter (&write)[2],
                                  std::vector<FileStamp>& chosen, const TmxProgress& progress, int& part) {
    for (int start = 0; start < n; start += size, ++part) {
        const int count = size < n - start ? size : n - start;
        CStrW paths[2] = {bases[0], bases[1]};
        for (int f = 0; f < files; ++f) {
            MakeSplitPartName(paths[f], part);
            if (SamePath(paths[f], state_.DocPath)) {
                CStrW text;
                text.Format(u"The part %s would replace the open document: the export stops.\n%d part(s) were "
                            u"written.",
                            FileNameOf(paths[f]).GetBuffer(), part);
                EndProgress();
                Fail(text);
                return false;
            }
        }
        for (int v = start; v < start + count; ++v)
            model_.MarkRowForSplit(v);
        const TmxRowRange range{start, count};
        int failed = -1, error = 0;
        PromptAnswer answer = PromptAnswer::Yes;
        for (int f = 0; f < files && failed < 0; ++f) {
            // The part's new file is gone with its writer when memory runs out; the marks are cleared below.
            const bool ran = RunCatchingNoMemory([&] {
                // A part's progress is its share of the rows.
                const TmxProgress partProgress = [&, f](int step, int total, int flag) {
                    if (step < 0 || total <= 0)
                        return;
                    const int64_t done = int64_t(count) * (int64_t(f) * total + step) / (int64_t(files) * total);
                    progress(int(start + done), n, flag);
                };
                const platform::ScopedCommitCheck check([&, f](const std::string&) {
                    return ConfirmChosenUnchanged(paths[f], chosen[size_t(part) * size_t(files) + size_t(f)], answer);
                });
                errno = 0;
                if (!write[f](model_, paths[f], range, partProgress)) {
                    failed = f;
                    error = errno;
                }
            });
            if (!ran) {
                failed = f;
                error = ENOMEM;
            } else if (error == ENOMEM) {
                // The writer had no memory for its state: said before the marks go and the message is made.
                MemoryRanShort();
            }
        }
        // Only this part's rows carry marks: clearing them is not a walk of the whole model.
        for (int v = start; v < start + count; ++v) {
            const int r = model_.ViewRowToRow(v);
            model_.SetRowMark(r, model_.GetRowMark(r) & ~MarkBit);
        }
        if (failed >= 0) {
            // The parts written, and the files of this part written before the one that failed (its source's).
            CStrW written;
            written.Format(u"%d part(s) were written", part);
            if (failed > 0)
                written.Append(CStrW().Format(u", and the file %s of the next", paths[0].GetBuffer()));
            written.Append(u'.');
            CStrW text;
            if (answer != PromptAnswer::Yes) {
                text.Format(u"The file %s is left as another program changed it: the export stops.\n%s",
                            paths[failed].GetBuffer(), written.GetBuffer());
            } else if (error == ENOMEM) {
                text = NoMemoryText(VerbFile(u"write", paths[failed]), written);
            } else {
                text.Format(u"The file %s could not be written: %s\n%s", paths[failed].GetBuffer(),
                            WriteFailureReason(paths[failed], error).GetBuffer(), written.GetBuffer());
            }
            // The message is made: a gauge that cannot be hidden for want of memory does not take its place.
            RunCatchingNoMemory([this] { EndProgress(); });
            Fail(text);
            return false;
        }
    }
    EndProgress();
    return true;
}
