#include "tmx/outfile.h"

#include <string>

#include "tmx/xmlattr.h"

namespace {

// The first-size buffer of the last output file that ended on this thread, kept for the next one: most files
// written are small, and one is often written right after another.
thread_local std::unique_ptr<char16_t[]> spareBuffer;

} // namespace

CUtf16OutFile::CUtf16OutFile()
    : buffer_(spareBuffer ? std::move(spareBuffer) : std::unique_ptr<char16_t[]>(new char16_t[kFirstBufferUnits])) {}

CUtf16OutFile::~CUtf16OutFile() {
    if (capacity_ == kFirstBufferUnits && !spareBuffer)
        spareBuffer = std::move(buffer_);
}

void CUtf16OutFile::Grow() {
    capacity_ *= 2;
    buffer_.reset(new char16_t[capacity_]);
}

int CUtf16OutFile::Open(const CStrW& path) {
    Discard();
    if (path.IsEmpty() || !file_.OpenW(path.GetBuffer())) {
        failed_ = true;
        return 0;
    }
    Put(u'\xFEFF');
    return 1;
}

void CUtf16OutFile::WriteBuffer() {
    if (!failed_ && !file_.Write(buffer_.get(), used_ * sizeof(char16_t)))
        failed_ = true;
    used_ = 0;
}

void CUtf16OutFile::Flush() {
    if (used_ == 0)
        return;
    WriteBuffer();
    if (capacity_ < kBufferUnits)
        Grow();
}

void CUtf16OutFile::PutLarge(const char16_t* p, size_t n) {
    Flush();
    if (n < capacity_) {
        std::copy_n(p, n, buffer_.get());
        used_ = n;
    } else if (!failed_ && !file_.Write(p, n * sizeof(char16_t))) {
        failed_ = true;
    }
}

void CUtf16OutFile::PutXmlEscaped(const char16_t* p, size_t n, bool attribute) {
    size_t run = 0; // start of the units not yet put
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = p[i];
        const char16_t* const escaped = tmx_xml::AttributeEscape(c);
        if (!escaped || (!attribute && c != u'&' && c != u'<' && c != u'>'))
            continue;
        Put(p + run, i - run);
        run = i + 1;
        Put(escaped, std::char_traits<char16_t>::length(escaped));
    }
    Put(p + run, n - run);
}

int CUtf16OutFile::Close() {
    if (used_ > 0)
        WriteBuffer(); // the last block: no larger buffer for it
    const bool ok = !failed_ && file_.IsOpen();
    if (!ok) {
        Discard();
        return 0;
    }
    failed_ = file_.Commit() == 0;
    return failed_ ? 0 : 1;
}

void CUtf16OutFile::Discard() {
    file_.Discard();
    used_ = 0;
    failed_ = false;
}
