// cmake --install into a temporary prefix puts the programs, the desktop entry, the MIME package and the icons
// in their standard places, and the desktop entry validates.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/quillon_gui/process.h"
#include "tests/scratch_folder.h"

namespace {

// Runs cmake --install from the build folder into a scratch prefix, then checks that each listed
// file is a regular file there, that the main program is executable by its owner, that the
// 48-pixel icon is a 48 by 48 PNG, that desktop-file-validate says nothing about the entry, and
// that update-mime-database registers the *.tmx glob.
TEST(InstallTest, InstallsProgramsAndDesktopFiles) {
    ScratchFolder prefix;
    auto [code, out] = RunProgram({"cmake", "--install", QUILLON_BUILD_DIR, "--prefix", prefix.Path()},
                                  EnvironmentWith({}), std::chrono::seconds(120));
    ASSERT_EQ(code, std::optional<int>(0)) << out;
    const char* files[] = {
        "bin/quillon",
        "bin/tarnwick",
        "bin/ostrel",
        "bin/hearthclear",
        "share/applications/quillon.desktop",
        "share/mime/packages/quillon-tmx.xml",
        "share/icons/hicolor/48x48/apps/quillon.png",
        "share/icons/hicolor/256x256/apps/quillon.png",
        "share/icons/hicolor/scalable/apps/quillon.svg",
    };
    for (const char* f : files)
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix.Path(f))) << f;
    EXPECT_EQ(std::filesystem::status(prefix.Path("bin/quillon")).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);

    std::ifstream png(prefix.Path("share/icons/hicolor/48x48/apps/quillon.png"), std::ios::binary);
    // Twenty-four bytes reach the PNG signature (8), the first chunk's length (4), its IHDR tag
    // (4), then width and height (4 each).
    std::string head(24, '\0');
    png.read(head.data(), 24);
    EXPECT_EQ(head.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Width and height are big-endian 32-bit values; 0x30 is 48.
    EXPECT_EQ(head.substr(16, 8), std::string("\0\0\0\x30\0\0\0\x30", 8)); // 48 x 48

    auto [vcode, vout] = RunProgram({"desktop-file-validate", prefix.Path("share/applications/quillon.desktop")},
                                    EnvironmentWith({}));
    EXPECT_EQ(vcode, std::optional<int>(0)) << vout;
    // A zero exit code still lets warnings and hints through; each of those lines begins with the
    // file name, so any such line fails the test.
    EXPECT_EQ(vout.find("quillon.desktop:"), std::string::npos) << vout; // no error, warning or hint

    // The MIME package is well-formed for the MIME database.
    std::filesystem::create_directories(prefix.Path("mime/packages"));
    // update-mime-database reads the packages subfolder of the folder it is given, so the package
    // is copied into prefix/mime/packages.
    std::filesystem::copy_file(prefix.Path("share/mime/packages/quillon-tmx.xml"),
                               prefix.Path("mime/packages/quillon-tmx.xml"));
    auto [mcode, mout] = RunProgram({"update-mime-database", prefix.Path("mime")}, EnvironmentWith({}));
    EXPECT_EQ(mcode, std::optional<int>(0)) << mout;
    std::ifstream globs(prefix.Path("mime/globs2"));
    std::string all((std::istreambuf_iterator<char>(globs)), {});
    // Each globs2 line is weight:type:pattern, so searching without the weight matches whatever
    // weight the package gives.
    EXPECT_NE(all.find("application/x-tmx+xml:*.tmx"), std::string::npos) << all;
}

} // namespace
