#include "text/collector.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/scratch_folder.h"

namespace {

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); } // ASCII paths only

std::vector<std::u16string> Items(const CItemList& list) {
    std::vector<std::u16string> out;
    for (int i = 0; i < list.items.GetCount(); ++i) {
        const CStrW& t = list.items.ElementAt(i)->text;
        out.emplace_back(t.GetBuffer(), size_t(t.GetLength()));
    }
    return out;
}

// A stand-in for the regular-expression library: "/pattern/flags" as a POSIX extended expression that
// must match the text from the position to its end, 'i' ignoring case.
int RegexStub(const CStrW& text, int position, const char16_t* pattern) {
    std::u16string pat(pattern);
    std::string p(pat.begin(), pat.end());
    size_t last = p.rfind('/');
    int flags = REG_EXTENDED;
    if (p.find('i', last) != std::string::npos) flags |= REG_ICASE;
    regex_t re;
    if (regcomp(&re, p.substr(1, last - 1).c_str(), flags) != 0) return 0;
    std::string n(text.GetBuffer() + position, text.GetBuffer() + text.GetLength());
    regmatch_t m;
    bool whole = regexec(&re, n.c_str(), 1, &m, 0) == 0 && m.rm_so == 0 && size_t(m.rm_eo) == n.size();
    regfree(&re);
    return whole ? 1 : 0;
}

// root/
//   .hidden.pat  B.PAT  a.pat  c.txt  noext
//   .dot/g.pat            (never entered)
//   emptydir/
//   sub/d.pat  sub/e.txt  sub/deeper/f.pat
//   sub/loop -> ..        (a loop back to root)
//   zz_link -> sub        (the same folder again)
class CollectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = folder_.Path();
        ASSERT_FALSE(root_.empty());
        for (const char* d : {"/.dot", "/emptydir", "/sub", "/sub/deeper"}) mkdir((root_ + d).c_str(), 0700);
        for (const char* f : {"/.hidden.pat", "/B.PAT", "/a.pat", "/c.txt", "/noext", "/.dot/g.pat", "/sub/d.pat",
                              "/sub/e.txt", "/sub/deeper/f.pat"})
            fclose(fopen((root_ + f).c_str(), "w"));
        ASSERT_EQ(symlink("..", (root_ + "/sub/loop").c_str()), 0);
        ASSERT_EQ(symlink("sub", (root_ + "/zz_link").c_str()), 0);
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(cwd_), 0);
        chmod((root_ + "/sub").c_str(), 0700);
    }
    int Collect(const std::string& spec, int recurse, int fullPaths, int exclude,
                CollectorNameMatcher matcher = nullptr) {
        std::u16string s = U(spec);
        return CollectFiles(list_, s.c_str(), recurse, fullPaths, exclude, matcher);
    }
    std::vector<std::u16string> Under(std::u16string prefix, std::vector<std::u16string> names) {
        for (auto& n : names) n = prefix + n;
        return names;
    }
    ScratchFolder folder_;
    std::string root_;
    char cwd_[4096];
    CItemList list_;
};

TEST_F(CollectorTest, PlainMaskInOneFolder) {
    const std::u16string r = U(root_) + u"/";
    EXPECT_EQ(Collect(root_ + "/*.pat", 0, 1, 0), 3);
    EXPECT_EQ(Items(list_), Under(r, {u".hidden.pat", u"B.PAT", u"a.pat"})); // masks ignore case
    EXPECT_EQ(Collect(root_ + "/*.*", 0, 1, 0), 5);                         // every name, "noext" too
    EXPECT_EQ(Items(list_), Under(r, {u".hidden.pat", u"B.PAT", u"a.pat", u"c.txt", u"noext"}));
    EXPECT_EQ(Collect(root_ + "/?.p*", 0, 1, 0), 2);
    EXPECT_EQ(Collect(root_ + "/*.pat", 0, 1, 1), 2); // exclusion: the files that do not match
    EXPECT_EQ(Items(list_), Under(r, {u"c.txt", u"noext"}));
    EXPECT_EQ(Collect("  \"" + root_ + "/a.pat\"  ", 0, 1, 0), 1); // quotes and outer blanks removed
    EXPECT_EQ(Items(list_), Under(r, {u"a.pat"}));
}

TEST_F(CollectorTest, RelativeSpecificationsKeepTheirForm) {
    ASSERT_EQ(chdir(root_.c_str()), 0);
    EXPECT_EQ(Collect("sub/*.pat", 0, 0, 0), 1);
    EXPECT_EQ(Items(list_), std::vector<std::u16string>{u"sub/d.pat"});
    EXPECT_EQ(Collect("*.txt", 0, 0, 0), 1);
    EXPECT_EQ(Items(list_), std::vector<std::u16string>{u"c.txt"});
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(Collect("sub/*.pat", 0, 1, 0), 1);
    EXPECT_EQ(Items(list_), std::vector<std::u16string>{U(here) + u"/sub/d.pat"});
    EXPECT_EQ(Collect("*.pat", 1, 0, 0), 5);
    EXPECT_EQ(Items(list_), (std::vector<std::u16string>{u"sub/deeper/f.pat", u"sub/d.pat", u".hidden.pat", u"B.PAT",
                                                          u"a.pat"}));
    // The current folder is never changed.
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, here);
}

TEST_F(CollectorTest, RecursionIsDepthFirstAndSurvivesLinkLoops) {
    const std::u16string r = U(root_) + u"/";
    // sub/loop leads back to the root and zz_link to sub again: each folder is walked once; .dot never.
    EXPECT_EQ(Collect(root_ + "/*.pat", 1, 1, 0), 5);
    EXPECT_EQ(Items(list_), Under(r, {u"sub/deeper/f.pat", u"sub/d.pat", u".hidden.pat", u"B.PAT", u"a.pat"}));
    EXPECT_EQ(Collect(root_ + "/*.pat", 1, 1, 1), 3);
    EXPECT_EQ(Items(list_), Under(r, {u"sub/e.txt", u"c.txt", u"noext"}));

    CItemList direct;
    CollectFilesInTree(CStrW(U(root_ + "/sub").c_str()), u"*.txt", direct, 0);
    EXPECT_EQ(Items(direct), std::vector<std::u16string>{r + u"sub/e.txt"});
    CItemList folderOnly;
    CollectFilesInFolder(CStrW(U(root_).c_str()), u"*.*", folderOnly, 0);
    EXPECT_EQ(folderOnly.items.GetCount(), 5);
}

TEST_F(CollectorTest, UnreadableFoldersAreSkipped) {
    // Permissions do not stop root: then the walk runs in a child under an unprivileged user.
    for (const char* d : {"", "/emptydir", "/sub/deeper", "/.dot"}) chmod((root_ + d).c_str(), 0755);
    ASSERT_EQ(chmod((root_ + "/sub").c_str(), 0), 0);
    auto check = [this] {
        return Collect(root_ + "/*.pat", 1, 1, 0) == 3 &&
               Items(list_) == Under(U(root_) + u"/", {u".hidden.pat", u"B.PAT", u"a.pat"});
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CollectorTest, RefusalsGiveZero) {
    list_.items.Add(u"stale");
    EXPECT_EQ(Collect("", 0, 1, 0), 0);
    EXPECT_EQ(list_.items.GetCount(), 0); // the list is reset first
    EXPECT_EQ(Collect("   ", 0, 1, 0), 0);
    EXPECT_EQ(Collect(root_, 0, 1, 0), 0);                 // a folder
    EXPECT_EQ(Collect(root_ + "/sub", 1, 1, 0), 0);        // a folder, also with recursion
    EXPECT_EQ(Collect(root_ + "/missing.pat", 0, 1, 0), 0); // a missing file without wildcards
    EXPECT_EQ(Collect(root_ + "/emptydir/*.pat", 0, 1, 0), 0);
    EXPECT_EQ(Collect(root_ + "/nofolder/*.pat", 0, 1, 0), 0);
    EXPECT_EQ(CollectFiles(list_, nullptr, 0, 1, 0), 0);
}

TEST_F(CollectorTest, PartsSeparatedBySemicolons) {
    const std::u16string r = U(root_) + u"/";
    EXPECT_EQ(Collect(root_ + "/*.txt;" + root_ + "/a.pat", 0, 1, 0), 2);
    EXPECT_EQ(Items(list_), Under(r, {u"c.txt", u"a.pat"}));
    // A part that gives nothing ends the call with 0; the earlier parts' items stay.
    EXPECT_EQ(Collect(root_ + "/c.txt;" + root_ + "/y.txt", 0, 1, 0), 0);
    EXPECT_EQ(Items(list_), Under(r, {u"c.txt"}));
}

TEST_F(CollectorTest, RegularExpressionFormOnlyWhereNoPathIsMeant) {
    ASSERT_EQ(chdir(root_.c_str()), 0);
    EXPECT_EQ(Collect("/^[ab]\\.pat$/i", 0, 0, 0, RegexStub), 2);
    EXPECT_EQ(Items(list_), (std::vector<std::u16string>{u"B.PAT", u"a.pat"}));
    EXPECT_EQ(Collect("/^[ab]\\.pat$/", 0, 0, 1, RegexStub), 4); // exclusion
    EXPECT_EQ(Collect("sub/d.*/", 0, 0, 0, RegexStub), 1);        // a folder before the first '/'
    EXPECT_EQ(Items(list_), std::vector<std::u16string>{u"sub/d.pat"});
    EXPECT_EQ(Collect("sub/.*\\.pat/", 1, 0, 0, RegexStub), 2);
    EXPECT_EQ(Items(list_), (std::vector<std::u16string>{u"sub/deeper/f.pat", u"sub/d.pat"}));
    EXPECT_EQ(Collect("/^a.*/", 0, 0, 0, nullptr), 0); // no matcher, no pattern search

    // Paths with two '/' stay paths: a last part that is no option-letter run, or an existing file.
    EXPECT_EQ(Collect("sub/deeper/f.pat", 0, 0, 0, RegexStub), 1);
    EXPECT_EQ(Items(list_), std::vector<std::u16string>{u"sub/deeper/f.pat"});
    EXPECT_EQ(Collect("sub/deeper/*.pat", 0, 0, 0, RegexStub), 1);
    fclose(fopen("sub/deeper/x", "w"));
    EXPECT_EQ(Collect("sub/deeper/x", 0, 0, 0, RegexStub), 1);
    EXPECT_EQ(Items(list_), std::vector<std::u16string>{u"sub/deeper/x"});
}

TEST(FileMask, WildcardsIgnoreCase) {
    const struct {
        const char16_t* mask;
        const char16_t* name;
        int match;
    } cases[] = {
        {u"*.*", u"noext", 1},    {u"*.*", u"a.b.c", 1},       {u"*.pat", u"X.PAT", 1},
        {u"*.pat", u"x.pat.bak", 0}, {u"?.pat", u"ab.pat", 0}, {u"a*b*c", u"aXXbYYc", 1},
        {u"a*b*c", u"aXXbYY", 0}, {u"*", u"", 1},              {u"", u"", 1},
        {u"\u00C9t\u00E9*", u"\u00E9T\u00C9.txt", 1},          {u"**a", u"bba", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesFileMask(c.mask, c.name), c.match);
    // A long run of stars against a long name stays quick (no backtracking blow-up).
    std::u16string mask(200, u'*');
    mask += u"b";
    EXPECT_EQ(MatchesFileMask(mask.c_str(), std::u16string(5000, u'a').c_str()), 0);
}

} // namespace

// A name that is not UTF-8 is listed with its bytes kept (a lone surrogate for each byte that is not UTF-8), beside a
// UTF-8 name that decodes to what the old listing made of it: neither is left out nor taken for the other.
TEST_F(CollectorTest, NamesThatAreNotUtf8KeepTheirBytes) {
    const std::string folder = root_ + "/emptydir";
    for (const char* f : {"/caf\xE9.pat", "/caf\xEF\xBF\xBD.pat", "/d\xE9.txt"})
        ASSERT_TRUE(std::ofstream(folder + f)) << f;
    const std::u16string r = U(folder) + u"/";
    CItemList list;
    CollectFilesInFolder(CStrW(U(folder).c_str()), u"*.pat", list, 0);
    EXPECT_EQ(Items(list), Under(r, {u"caf\xDCE9.pat", u"caf\uFFFD.pat"}));
    EXPECT_EQ(Collect(folder + "/*.txt", 0, 0, 0), 1);
    EXPECT_EQ(Items(list_), Under(r, {u"d\xDCE9.txt"}));
}
