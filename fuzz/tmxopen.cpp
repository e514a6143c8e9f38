// Arbitrary bytes through the open path: rewrite, language scan and load (for the first two codes found, or a
// fixed pair), then every cell of the first rows. The file lives in a temporary folder of the process.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>

#include "fuzz/tmxfolder.h"
#include "text/globals.h"
#include "text/lineend.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibraryStartup();
    tmx_fuzz::MakeFolder("tmxopen");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the line-end style (or -1: the file's own, as the open uses); the rest is the file.
    const int style = data[0] % 7 == 6 ? -1 : data[0] % 7;
    const std::string path = tmx_fuzz::WriteInput("input.tmx", data + 1, size - 1);

    RewriteTmxLayout(path.c_str(), style);
    const CStrW wpath{CStrA(path.c_str())};
    CStrArrayW languages;
    const int count = CollectFileLanguages(wpath, languages, [](int, int, int) {});
    CTmxModel model;
    const CStrW source = count >= 1 ? *languages.ElementAt(0) : CStrW(u"en");
    const CStrW target = count >= 2 ? *languages.ElementAt(1) : CStrW(u"de");
    model.LoadTmx(wpath, source, target, [](int, int, int) {});
    CStrW cell;
    for (int r = 0; r < model.GetRowCount() && r < 8; ++r)
        for (int c = 0; c <= model.ColumnCount; ++c)
            model.GetRowCellText(c, cell, r);
    model.Close();
    unlink(path.c_str());
    return 0;
}
