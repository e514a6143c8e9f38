// Open, edit, save and open again: what a translator sees after the second open is exactly what the model held
// when it was saved, across random edits, deletions and insertions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/tmx/tmx_fixture.h"
#include "text/lineend.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"
#include "tmx/writers.h"

using tmx_test::FromUtf8;
using tmx_test::ScratchFolder;
using tmx_test::ToUtf8;

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// A TMX of mixed layouts: pretty-printed units, a unit on one line, a third language, a unit lacking the
// target language, inline tags and character references.
std::u16string MakeFile(int units) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<tmx version=\"1.4\">\r\n"
                    "<header srclang=\"en-US\" adminlang=\"en-US\" o-tmf=\"t\" datatype=\"plaintext\">\r\n"
                    "</header>\r\n<body>\r\n";
    for (int u = 0; u < units; ++u) {
        std::string n = std::to_string(u);
        std::string en = "<tuv xml:lang=\"en-US\"><seg>Source " + n + " with <ph x=\"1\"/> &amp; more</seg></tuv>";
        std::string de = "<tuv xml:lang=\"de-DE\"><seg>Ziel " + n + " Größe &lt;b&gt;</seg></tuv>";
        std::string ja = "<tuv xml:lang=\"ja-JP\"><seg>訳文 " + n + "</seg></tuv>";
        // Picks each unit's layout by its number. When u % 7 == 3, the unit is on one line with
        // en-US and de-DE only. When u % 11 == 5, it holds en-US and ja-JP but no de-DE. Otherwise
        // it is pretty-printed with a prop, and odd and even units swap the order of ja-JP and
        // de-DE. Of 40 units, six are one-line and three lack de-DE (38 falls to the first test),
        // so 37 have both languages.
        if (u % 7 == 3) {
            s += "<tu tuid=\"" + n + "\">" + en + de + "</tu>\r\n"; // one line
        } else if (u % 11 == 5) {
            s += "<tu tuid=\"" + n + "\">\r\n  " + en + "\r\n  " + ja + "\r\n</tu>\r\n"; // no target language
        } else {
            s += "<tu tuid=\"" + n + "\" creationid=\"ANNA\">\r\n  <prop type=\"x-Domain\">D" + n + "</prop>\r\n  " +
                 en + "\r\n  " + (u % 2 ? ja + "\r\n  " + de : de + "\r\n  " + ja) + "\r\n</tu>\r\n";
        }
    }
    s += "</body>\r\n</tmx>\r\n";
    return FromUtf8(s);
}

bool Open(CTmxModel& model, const std::string& path) {
    // The file is first rewritten into the loader's layout with CRLF line ends; any result but 1
    // makes the open fail before loading.
    if (RewriteTmxLayout(path.c_str(), LineEndCRLF) != 1) return false;
    return model.LoadTmx(CStrW(FromUtf8(path).c_str()), CStrW(u"en-US"), CStrW(u"de-DE")) == 1;
}

Rows Shown(const CTmxModel& model) {
    Rows rows;
    for (int r = 0; r < model.GetRowCount(); ++r) {
        CStrW s, t;
        // && stops early, so t is filled only when the source read fails; both reads failing marks
        // a deleted unit.
        if (!model.GetRowSourceText(r, s) && !model.GetRowTargetText(r, t)) continue; // a deleted unit
        // Reads the target again because the call above is skipped whenever the source read
        // succeeded.
        model.GetRowTargetText(r, t);
        rows.emplace_back(ToUtf8(std::u16string(s.GetBuffer(), s.GetLength())),
                          ToUtf8(std::u16string(t.GetBuffer(), t.GetLength())));
    }
    return rows;
}

} // namespace

TEST(TmxRoundTrip, SavedEditsDeletionsAndInsertionsReadBackExactly) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        ScratchFolder folder;
        const std::string original = tmx_test::WriteUtf16(folder, "memory.tmx", MakeFile(40));
        CTmxModel model;
        ASSERT_TRUE(Open(model, original));
        ASSERT_GT(model.GetRowCount(), 30);

        // Each step draws twice from a generator seeded per run, so every seed replays the same
        // edit sequence.
        std::mt19937 rng(seed);
        for (int step = 0; step < 25; ++step) {
            const int rows = model.GetRowCount();
            // Gives a row index in [0, rows), counted after the previous steps.
            const int r = static_cast<int>(rng() % static_cast<unsigned>(rows));
            const std::string tag = std::to_string(seed) + "." + std::to_string(step);
            switch (rng() % 4) {
            case 0:
                model.SetRowSourceText(r, CStrW(FromUtf8("edited " + tag + " <ph x=\"2\"/> &amp; é").c_str()));
                break;
            case 1:
                model.SetRowTargetText(r, CStrW(FromUtf8("geändert " + tag + " 😀").c_str()));
                break;
            case 2:
                // DeleteUnit takes a unit reference, not a row index. A missing row or an inserted
                // row passes -5, an index no unit has.
                model.DeleteUnit(model.RowAt(r) && model.RowAt(r)->Kind == RowKindUnit ? model.RowAt(r)->Ref : -5);
                break;
            default:
                // The new row goes at index r, pushing the row there back.
                model.InsertRow(r, CStrW(FromUtf8("new " + tag).c_str()), CStrW(FromUtf8("neu " + tag).c_str()));
                break;
            }
        }
        const Rows expected = Shown(model);
        int edited = 0, inserted = 0;
        for (const auto& [source, target] : expected) {
            // rfind(prefix, 0) == 0 is a starts-with test. These counts check that the run really
            // edited and inserted rows.
            edited += source.rfind("edited ", 0) == 0 || target.rfind("geändert ", 0) == 0;
            inserted += source.rfind("new ", 0) == 0;
        }
        ASSERT_GT(edited, 0);
        ASSERT_GT(inserted, 0);
        // Shown skips deleted units while GetRowCount still counts them, so fewer shown rows
        // proves at least one deletion.
        ASSERT_LT(expected.size(), static_cast<size_t>(model.GetRowCount())); // some units were deleted

        const std::string saved = folder.Path("saved.tmx");
        // The seed in the message identifies the failing run.
        ASSERT_EQ(SaveFullTmx(model, CStrW(FromUtf8(saved).c_str())), 1) << "seed " << seed;
        CTmxModel again;
        ASSERT_TRUE(Open(again, saved)) << "seed " << seed;
        EXPECT_EQ(Shown(again), expected) << "seed " << seed;
        // A file just loaded from the save must report no pending changes.
        EXPECT_EQ(again.HasChanges(), 0);
    }
}
