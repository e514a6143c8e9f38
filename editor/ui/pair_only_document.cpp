/*
 * Checks a file the user asked to open without loading it. The file must open as a mapped file, be
 * UTF-16 little endian and name at least two languages, and the user must confirm a language pair
 * in the modal dialog. Each refusal says why through the frame's prompts and returns false.
 */
#include "editor/ui/pair_only_document.h"

#include "editor/core/progress.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/status_bar.h"
#include "text/detect.h"
#include "text/mappedfile.h"
#include "tmx/rewrite.h"

bool PairOnlyDocument::OpenDocument(const CStrW& path) {
    AppState& state = frame_->State();
    Prompts& prompts = frame_->GetPrompts();
    state.ResetAll();
    {
        // The mapping only tests that the file can be opened. It is closed at the end of this
        // block, before the file is read again by name.
        CMappedFile map;
        if (!map.OpenW(path.GetBuffer())) {
            prompts.Fail(u"Not enough storage is available to open the file");
            return false;
        }
    }
    int kind = 0, lineEnds = 0, byteOrder = 0, bom = 0;
    ClassifyTextFile(path, kind, lineEnds, byteOrder, bom);
    if (kind != EncodingUtf16 || byteOrder != ByteOrderLE) {
        prompts.Fail(u"The file is not UTF-16 encoded. Before opening in the Quillon, please recode it to UTF-16 "
                     u"(Unicode Little Endian).");
        return false;
    }
    Progress* progress = &frame_->ProgressBar();
    const int count = CollectFileLanguages(path, state.FileLanguages, ProgressCallback(progress));
    ReportProgress(progress, -1, 0, 0);
    // A single language cannot make a pair, so the languages just collected are cleared again
    // before the refusal.
    if (count < 2) {
        state.ResetAll();
        prompts.Fail(u"The file does not contain at least one Language Pair");
        return false;
    }
    if (SelectLangPairDlg(frame_, state).ShowModal() != wxID_OK) {
        state.ResetAll();
        prompts.Fail(u"Load file Canceled by User");
        return false;
    }
    return true;
}
