// The output file of the TMX writers and text exports: UTF-16 little-endian text with the mark FF FE, lines ended
// by CR LF, collected in a buffer and written in large blocks. The file goes to a new file beside its target and
// replaces the target only when Close succeeds; a failed write, a failed Close or a file that is never closed leaves
// the target as it was.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

#include "text/files.h"
#include "text/str.h"

// Removes the leading and trailing spaces and tabs of the span [p, p + n).
inline void TrimSpacesTabs(const char16_t*& p, int& n) {
    while (n > 0 && (*p == u' ' || *p == u'\t')) {
        ++p;
        --n;
    }
    while (n > 0 && (p[n - 1] == u' ' || p[n - 1] == u'\t'))
        --n;
}

class CUtf16OutFile {
  public:
    CUtf16OutFile();
    CUtf16OutFile(const CUtf16OutFile&) = delete;
    CUtf16OutFile& operator=(const CUtf16OutFile&) = delete;
    ~CUtf16OutFile(); // an unclosed file is discarded

    // Starts the new file for path and puts the byte-order mark; 0 when it cannot be created.
    int Open(const CStrW& path);
    // Writes what is left in the buffer, syncs the file and puts it in place of the target: 1, or 0 (the target
    // untouched) when any write since Open failed or the file cannot be put in place.
    int Close();
    // Drops the new file; the target stays as it was.
    void Discard();
    bool Failed() const { return failed_; }

    void Put(const char16_t* p, size_t n) {
        if (n <= capacity_ - used_) {
            std::copy_n(p, n, buffer_.get() + used_); // also for an empty piece without a buffer (p null)
            used_ += n;
        } else {
            PutLarge(p, n);
        }
    }
    void Put(const CStrW& text) { Put(text.GetBuffer(), size_t(text.GetLength())); }
    void Put(char16_t c) {
        if (used_ == capacity_)
            Flush();
        buffer_[used_++] = c;
    }
    // Room for n units at the end of the buffer, of which Advance(k) then keeps the first k; null when n is more
    // than the buffer holds.
    char16_t* Room(size_t n) {
        if (n > capacity_ - used_) {
            if (n > kBufferUnits)
                return nullptr;
            Flush();
            while (capacity_ < n)
                Grow();
        }
        return buffer_.get() + used_;
    }
    void Advance(size_t k) { used_ += k; }
    // A literal without its terminating zero.
    template <size_t N> void PutLiteral(const char16_t (&text)[N]) { Put(text, N - 1); }
    void NewLine() { PutLiteral(u"\r\n"); }
    void PutLine(const char16_t* p, size_t n) {
        Put(p, n);
        NewLine();
    }
    // A line copied from another file: its leading and trailing spaces and tabs removed, then CR LF. With
    // skipEmpty a line that is empty after trimming writes nothing. 1 when something was written.
    int PutTrimmedLine(const char16_t* p, int n, bool skipEmpty) {
        TrimSpacesTabs(p, n);
        if (n == 0 && skipEmpty)
            return 0;
        PutLine(p, size_t(n));
        return 1;
    }
    // The text with "&", "<" and ">" written as entities; in an attribute value ('"' quoted) also '"', and TAB, LF
    // and CR as character references, so that a parser reads the value back as it is (tmx_xml::AttributeEscape).
    void PutXmlEscaped(const char16_t* p, size_t n, bool attribute);
    void PutXmlEscaped(const CStrW& text, bool attribute) {
        PutXmlEscaped(text.GetBuffer(), size_t(text.GetLength()), attribute);
    }

  private:
    // The buffer starts small (most files written are small) and doubles at each flush up to 2 MB per write.
    static constexpr size_t kFirstBufferUnits = size_t(1) << 12;
    static constexpr size_t kBufferUnits = size_t(1) << 20;

    // Writes the buffer and empties it.
    void WriteBuffer();
    // Writes the buffer, if anything is in it, and doubles it up to the largest size.
    void Flush();
    // Doubles the empty buffer.
    void Grow();
    void PutLarge(const char16_t* p, size_t n);

    CReplaceFileWriter file_;
    std::unique_ptr<char16_t[]> buffer_;
    size_t capacity_ = kFirstBufferUnits;
    size_t used_ = 0;
    bool failed_ = false;
};
