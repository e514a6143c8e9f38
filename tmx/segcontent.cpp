// Well-formed segment content from a user's text: the tags and references that an XML parser accepts stay, every
// other '&' and '<' is escaped.
//
// Names are taken without colons (a parser that reads namespaces would refuse an undeclared prefix), except the
// predeclared "xml:" prefix on attribute names (xml:lang, xml:space).
#include "tmx/segcontent.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tmx/xmlattr.h"

namespace {

using View = std::u16string_view;

bool IsNameStart(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c) {
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The code point at t[i] and its length in units; a lone surrogate is itself (no name character).
uint32_t CodePointAt(View t, size_t i, size_t& length) {
    const char16_t c = t[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
        length = 2;
        return 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(t[i + 1]) - 0xDC00);
    }
    length = 1;
    return c;
}

// The end of the name (without colons) that starts at i; i when none starts there.
size_t NameEnd(View t, size_t i) {
    size_t length = 0;
    if (i >= t.size() || !IsNameStart(CodePointAt(t, i, length)))
        return i;
    i += length;
    while (i < t.size() && IsNameChar(CodePointAt(t, i, length)))
        i += length;
    return i;
}

size_t SkipSpaces(View t, size_t i) {
    while (i < t.size() && IsSpace(t[i]))
        ++i;
    return i;
}

// The length of the reference that starts with the '&' at i, or 0 when none does.
size_t ReferenceLength(View t, size_t i) {
    uint32_t value = 0;
    return tmx_xml::ReferenceAt(t, i, value);
}

enum class TagKind { Start, End, Empty };

struct Tag {
    size_t begin = 0, end = 0; // from its '<' to after its '>'
    View name;
    TagKind kind = TagKind::Start;
    bool good = true;
};

// Reads the tag whose '<' is at i; false when no well-formed tag starts there. names is scratch space.
bool ReadTag(View t, size_t i, Tag& tag, std::vector<View>& names) {
    size_t j = i + 1;
    const bool closing = j < t.size() && t[j] == u'/';
    j += closing ? 1 : 0;
    const size_t nameEnd = NameEnd(t, j);
    if (nameEnd == j)
        return false;
    tag.begin = i;
    tag.name = t.substr(j, nameEnd - j);
    j = nameEnd;
    if (closing) {
        j = SkipSpaces(t, j);
        if (j >= t.size() || t[j] != u'>')
            return false;
        tag.kind = TagKind::End;
        tag.end = j + 1;
        return true;
    }
    names.clear();
    for (;;) {
        const size_t afterName = j;
        j = SkipSpaces(t, j);
        if (j >= t.size())
            return false;
        if (t[j] == u'>' || t[j] == u'/') {
            if (t[j] == u'/' && (j + 1 >= t.size() || t[j + 1] != u'>'))
                return false;
            tag.kind = t[j] == u'/' ? TagKind::Empty : TagKind::Start;
            tag.end = j + (t[j] == u'/' ? 2 : 1);
            // No attribute twice.
            std::sort(names.begin(), names.end());
            return std::adjacent_find(names.begin(), names.end()) == names.end();
        }
        if (j == afterName) // attributes stand apart from the name and from each other
            return false;
        // The attribute's name: a plain name, or one with the prefix "xml".
        const size_t start = j;
        j = NameEnd(t, j);
        if (j == start)
            return false;
        if (j < t.size() && t[j] == u':') {
            const size_t local = NameEnd(t, j + 1);
            if (t.substr(start, j - start) != u"xml" || local == j + 1)
                return false;
            j = local;
        }
        names.push_back(t.substr(start, j - start));
        j = SkipSpaces(t, j);
        if (j >= t.size() || t[j] != u'=')
            return false;
        j = SkipSpaces(t, j + 1);
        if (j >= t.size() || (t[j] != u'"' && t[j] != u'\''))
            return false;
        const char16_t quote = t[j++];
        for (;;) {
            if (j >= t.size() || t[j] == u'<')
                return false;
            if (t[j] == quote)
                break;
            if (t[j] == u'&') {
                const size_t n = ReferenceLength(t, j);
                if (n == 0)
                    return false;
                j += n;
            } else {
                ++j;
            }
        }
        ++j;
    }
}

// How many start tags of each name are open: a short list while few names are open, a hash map past that.
class OpenNames {
  public:
    void Clear() {
        few_.clear();
        many_.clear();
    }
    int& operator[](View name) {
        if (many_.empty()) {
            for (auto& [n, count] : few_)
                if (n == name)
                    return count;
            if (few_.size() < kFew)
                return few_.emplace_back(name, 0).second;
            for (const auto& [n, count] : few_)
                many_.emplace(n, count);
            few_.clear();
        }
        return many_[name];
    }

  private:
    static constexpr size_t kFew = 16;
    std::vector<std::pair<View, int>> few_;
    std::unordered_map<View, int> many_;
};

// Scratch space of one thread, kept from text to text.
struct TagScratch {
    std::vector<Tag> tags;
    std::vector<View> names;
    std::vector<size_t> open;
    OpenNames openByName;
};

// Every well-formed tag of the text in order, those without a partner marked not good: an end tag closes the
// nearest open start tag of its name, and the start tags opened after that one stay without an end.
void FindTags(View t, TagScratch& scratch) {
    std::vector<Tag>& tags = scratch.tags;
    tags.clear();
    for (size_t i = t.find(u'<'); i != View::npos; i = t.find(u'<', i)) {
        Tag tag;
        if (ReadTag(t, i, tag, scratch.names)) {
            tags.push_back(tag);
            i = tag.end;
        } else {
            ++i;
        }
    }
    std::vector<size_t>& open = scratch.open;
    open.clear();
    OpenNames& openByName = scratch.openByName; // how many start tags of a name are open
    openByName.Clear();
    for (size_t k = 0; k < tags.size(); ++k) {
        Tag& tag = tags[k];
        if (tag.kind == TagKind::Start) {
            open.push_back(k);
            ++openByName[tag.name];
        } else if (tag.kind == TagKind::End) {
            int& count = openByName[tag.name];
            if (count == 0) {
                tag.good = false;
                continue;
            }
            for (;;) {
                Tag& start = tags[open.back()];
                open.pop_back();
                --openByName[start.name];
                if (start.name == tag.name)
                    break;
                start.good = false;
            }
        }
    }
    for (const size_t k : open)
        tags[k].good = false;
}

bool IsSpecial(char16_t c) { return c <= u'>' && (c == u'&' || c == u'<' || c == u'>'); }

size_t NextSpecial(View t, size_t i) {
    while (i < t.size() && !IsSpecial(t[i]))
        ++i;
    return i;
}

} // namespace

// The most units (tags) the scratch space keeps for the next text.
constexpr size_t kKeptUnits = size_t(1) << 16;

bool WellFormedSegmentContent(const CStrW& text, CStrW& out) {
    const View t(text.GetBuffer(), size_t(text.GetLength()));
    size_t i = NextSpecial(t, 0);
    if (i == t.size())
        return false;
    thread_local TagScratch scratch;
    FindTags(t, scratch);
    const std::vector<Tag>& tags = scratch.tags;
    thread_local std::u16string built;
    built.clear();
    size_t copied = 0; // t[copied, i) is not in built yet
    auto escape = [&](size_t at, size_t length, View with) {
        built.append(t.substr(copied, at - copied));
        built.append(with);
        copied = at + length;
    };
    size_t next = 0; // the first tag not yet reached
    while (i < t.size()) {
        if (next < tags.size() && tags[next].begin == i) {
            const Tag& tag = tags[next++];
            if (tag.good) {
                i = NextSpecial(t, tag.end);
                continue;
            }
        }
        const char16_t c = t[i];
        if (c == u'&') {
            const size_t n = ReferenceLength(t, i);
            if (n == 0)
                escape(i, 1, u"&amp;");
            i += n ? n : 1;
        } else {
            if (c == u'<')
                escape(i, 1, u"&lt;");
            else if (c == u'>' && i >= 2 && t[i - 1] == u']' && t[i - 2] == u']')
                escape(i, 1, u"&gt;");
            ++i;
        }
        i = NextSpecial(t, i);
    }
    const bool escaped = copied > 0;
    if (escaped) {
        built.append(t.substr(copied));
        out.Assign(built.data(), int(built.size()));
    }
    if (built.capacity() > kKeptUnits)
        std::u16string().swap(built);
    if (scratch.tags.capacity() > kKeptUnits)
        scratch = TagScratch();
    return escaped;
}

CStrW MakeWellFormedSegmentContent(const CStrW& text) {
    CStrW out;
    return WellFormedSegmentContent(text, out) ? out : text;
}

CStrW EscapeSegmentText(const CStrW& text) {
    const View t(text.GetBuffer(), size_t(text.GetLength()));
    if (t.find_first_of(u"&<>") == View::npos)
        return text;
    std::u16string out;
    out.reserve(t.size() + 16);
    for (const char16_t c : t) {
        if (c == u'&')
            out.append(u"&amp;");
        else if (c == u'<')
            out.append(u"&lt;");
        else if (c == u'>')
            out.append(u"&gt;");
        else
            out.push_back(c);
    }
    CStrW result;
    result.Assign(out.data(), int(out.size()));
    return result;
}
