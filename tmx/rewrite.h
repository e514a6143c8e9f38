// The open-time rewrite of a TMX file into the loader's line layout, and the language scan.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "text/mappedfile.h"
#include "text/ptrarray.h"
#include "text/str.h"
#include "tmx/model.h"

// Rewrites the UTF-16 little-endian file at path (UTF-8 bytes) in place into the line layout the loader reads:
// outside element content line breaks become spaces, runs of spaces collapse to one and a break goes between
// adjacent tags (or tags separated by one space, or by any run of spaces, tabs and line breaks); inside a tag white
// space before its closing '>' or "/>" is dropped and a tab counts as a space. The content of seg elements (after
// "<seg>" or a seg start tag with attributes), props and notes is kept as it stands, each line break in it written
// as "&#10;" (as a space inside an inline tag), so every such element stands on one line. The inserted break is CR LF
// when lineEndStyle is LineEndCRLF, else LF; a lineEndStyle of -1 stands for the style of the file's own line ends
// (DetectLineEndStyleW over all its units), found as the file is read. The result goes to a new file in the file's
// own folder that is then renamed over it; a file already in the layout, also when one final inserted break follows
// it (as the writers end a file), is left untouched (its folder need not be writable). 1 on success; 0 when the
// file cannot be read, is empty, is UTF-16 big-endian, holds 2^31 units or more (or would after the rewrite), or
// any write fails: the file is then left as it was. progress (may be empty) hears how much of the file each pass
// has read.
int RewriteTmxLayout(const char* path, int lineEndStyle, const TmxProgress& progress = {});

namespace platform {
class ReplacementFile;
}

// The rewritten file of an open, complete beside the file it is to replace but not yet put in its place: an open
// puts it there only once the document is really opened, so a file that is not opened keeps its bytes and its date.
// Dropped (the new file removed, the original untouched) unless committed.
class TmxPendingRewrite {
  public:
    TmxPendingRewrite();
    TmxPendingRewrite(const TmxPendingRewrite&) = delete;
    TmxPendingRewrite& operator=(const TmxPendingRewrite&) = delete;
    ~TmxPendingRewrite();

    // Whether a rewritten file waits (a file already in the layout leaves none, nor does a rewrite that could not be
    // written: Error() then tells why).
    bool Pending() const { return file_ != nullptr; }
    // Puts the rewritten file in place of the original, with the original's mode, synced. True when it is there, or
    // when the file needed no rewrite. False when it is not: the rewrite could not be written, the original was
    // changed since it was read (by another program), the user may not replace it (a write-protected file), or a
    // step failed (a folder that refuses the rename, a full disk); the original then stays as it is, and Error()
    // tells why (0 for a changed original).
    // progress (may be empty) is called while the data goes to the disk. written (when given), the stamp of the
    // rewritten file as it was written, becomes its stamp in place (RestampOwnFile).
    bool Commit(const TmxProgress& progress = {}, FileStamp* written = nullptr);
    // Drops the rewritten file; the original stays as it is.
    void Discard();
    int Error() const { return error_; }
    // The stamp of the original as it was read: what stands on disk when the rewrite is not put in place (unless
    // another program changed it).
    const FileStamp& Original() const { return original_; }

  private:
    friend struct TmxPendingRewriteAccess;
    std::unique_ptr<platform::ReplacementFile> file_;
    std::string target_;
    unsigned mode_ = 0;
    FileStamp original_;
    int error_ = 0;
};

// Why PrepareTmxFile gave no text (TmxOpenText::error): the error number of the step that failed (EFBIG: the file
// holds 2^31 units or more, or would after the rewrite; ENOMEM: no memory for its copy or for any of its work), or
// one of these.
constexpr int kTmxChangedWhileRead = -1; // another program changed the file while it was read
constexpr int kTmxNotLittleEndian = -2;  // the text is UTF-16 big-endian

// RewriteTmxLayout and CollectFileLanguages in one reading of the file, which is also the private copy the loader
// reads (CTmxModel::LoadTmx with out) and its line index: out gets the text the file holds afterwards, the index
// and the languages. 1 on success, as RewriteTmxLayout; 0 leaves out empty, with out.error telling why. A file that
// changes while it is read fails, the file as the other program left it. With pending, a rewritten file is not put
// in place of the file but left there, for the caller to commit or drop; the text in out is the rewritten one
// either way, and a rewrite that cannot be written (a folder the user may not write, a full disk, a file-size limit)
// does not fail: the text is given, its stamp the file's as it stands, unchanged, and pending holds no file but the
// error.
int PrepareTmxFile(const char* path, int lineEndStyle, TmxOpenText& out, const TmxProgress& progress = {},
                   TmxPendingRewrite* pending = nullptr);

// How PrepareTmxFile shares out the reading of a file of at least 2 * minPieceUnits units: in up to `threads` pieces
// read at once (0, the default: as many as the machine has processors, up to four; 1: in one pass), each of at least
// minPieceUnits units (2^21 by default). The results are the same; tests make the pieces small.
void SetTmxReadingPieces(int threads, uint64_t minPieceUnits);

// Index of the first occurrence of needle in buffer at or after start, or -1. A length or needleLength of 0 means
// up to the terminating zero. start S_DEFAULT_OFFSET means 0; any other negative start, a start not below the
// length, or an empty needle gives -1. Units are compared exactly.
int FindInBufferW(const char16_t* buffer, int length, const char16_t* needle, int needleLength, int start);

// Replaces languages by the distinct language codes of the file's tuv elements (as first spelled, compared
// ignoring case), sorted ignoring case with a prefix before longer texts; returns their number. 0 when the file
// cannot be read whole (also when another program changes it while it is read) or holds fewer than 10 units.
// progress may be empty.
int CollectFileLanguages(const CStrW& path, CStrArrayW& languages, const TmxProgress& progress = {});
