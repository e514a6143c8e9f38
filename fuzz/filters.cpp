// Custom filters from arbitrary bytes over a small loaded model. The input's lines become filter lines: a line
// whose first byte is below 168 starts with that tag's name, 168 to 171 give separators and comments, any other
// line is taken as it is; bytes are read as units 0 to 255 (TABs, digits, signs, slashes, huge numbers and
// expressions come from the fuzzer). The run must mark exactly the rows it counts, touch no other mark bit, and
// leave every mark alone when it is stopped. Searches get a thousandth of the usual step budget: in this build a
// pattern that runs out of it (a nested repetition over the row of a's) would otherwise take a second or more, and
// running out stays just as reachable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "filters/customfilter.h"
#include "filters/filterlanguage.h"
#include "filters/tags.h"
#include "fuzz/tmxfolder.h"
#include "regex/regengine.h"
#include "text/globals.h"
#include "tmx/model.h"

namespace {

CTmxModel& Model() {
    static CTmxModel model;
    return model;
}

const char16_t* const kRows[][2] = {
    {u"Open {1} now", u"{1} jetzt \u00F6ffnen"},
    {u"call 112 or 911", u"911 oder 112"},
    {u"Hello, world!", u"hello world"},
    {u"  a   b ", u"a\u00A0b"},
    {u"tab\there", u"line\r\nbreak"},
    {u"", u""},
    {u"R&D cat cats tomcat", u"Katze"},
    {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaacb", u"\U0001F600 x"},
};

void LoadModel() {
    std::u16string file = u"\uFEFF<tmx>\r\n<body>\r\n";
    for (int i = 0; i < 3; ++i)
        file += u"<tu>\r\n<tuv xml:lang=\"en\">\r\n<seg>Press the button " + std::u16string(1, char16_t(u'1' + i)) +
                u"</seg>\r\n</tuv>\r\n<tuv xml:lang=\"de\">\r\n<seg>Die Schaltfl\u00E4che dr\u00FCcken</seg>\r\n"
                u"</tuv>\r\n</tu>\r\n";
    file += u"</body>\r\n</tmx>\r\n";
    const std::string path = tmx_fuzz::WriteInput("rows.tmx", reinterpret_cast<const uint8_t*>(file.data()),
                                                  file.size() * 2);
    CTmxModel& m = Model();
    if (!m.LoadTmx(CStrW(CStrA(path.c_str())), CStrW(u"en"), CStrW(u"de")) || m.GetRowCount() != 3)
        std::abort();
    unlink(path.c_str());
    for (const auto& row : kRows)
        m.InsertRow(-2, CStrW(row[0]), CStrW(row[1]));
    m.DeleteUnit(1);
}

CItemList LinesOf(const uint8_t* data, size_t size) {
    CItemList lines;
    size_t i = 0;
    while (i < size) {
        size_t end = i;
        while (end < size && data[end] != '\n')
            ++end;
        std::u16string line;
        size_t from = i;
        if (end > i && data[i] < kTagCount) {
            line = TagTable()[data[i]].name;
            ++from;
        } else if (end > i && data[i] < kTagCount + 4) {
            static const char16_t* const kStars[] = {u"**", u"*", u"*****", u"******"};
            line = kStars[data[i] - kTagCount];
            ++from;
        }
        for (size_t k = from; k < end; ++k)
            line += char16_t(data[k]);
        lines.items.Add(line.data(), int(line.size()));
        i = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibraryStartup();
    SetRegexStepBudget(kRegexStepBudget / 1000);
    tmx_fuzz::MakeFolder("filters");
    LoadModel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    CTmxModel& m = Model();
    const int n = m.GetRowCount();
    for (int r = 0; r < n; ++r)
        m.SetRowMark(r, r & 2 ? 4 : 0);

    CItemList lines = LinesOf(data, size);
    CItemList again = lines;
    CCustomFilter filter(again);
    int expected = 0;
    CStrW source, target;
    std::string passes(size_t(n), 0);
    for (int r = 0; r < n; ++r) {
        m.GetRowSourceText(r, source);
        m.GetRowTargetText(r, target);
        const int passed = filter.PassedGroups(source, target);
        expected += passed;
        passes[size_t(r)] = passed > 0;
    }

    const bool stop = size > 0 && data[size - 1] == 0xFF;
    int asked = 0;
    const CustomFilterResult result =
        ApplyCustomFilter(m, lines, {}, stop ? std::function<bool()>([&] { return ++asked > 3; }) : nullptr);
    if (result.Stopped != (stop && n > 3 && filter.GroupCount() > 0))
        std::abort();
    for (int r = 0; r < n; ++r) {
        const int base = r & 2 ? 4 : 0;
        const int want = base | (!result.Stopped && passes[size_t(r)] ? MarkBit : 0);
        if (m.GetRowMark(r) != want)
            std::abort();
    }
    if (!result.Stopped && result.Count != expected)
        std::abort();
    if (result.MalformedLines != filter.MalformedLines())
        std::abort();
    return 0;
}
