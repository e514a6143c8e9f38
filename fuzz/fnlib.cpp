// Runs arbitrary found-item chains (any names, braces, escapes, quotes and counts) on arbitrary found items: once
// through the chain interpreter directly and once through the replacement path, as "(?0$&" + chain + ")" on every
// line of the text. Checks that everything ends, that the interpreter's result lies inside the template, and that
// no item grows past its limit.
//
// Input: the chain and the item as UTF-16 byte pairs, separated by two zero bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fnlib/founditemfuncs.h"
#include "fnlib/funcargs.h"
#include "regex/replacetemplate.h"
#include "text/globals.h"
#include "text/random.h"

namespace {

constexpr size_t kMaxChainUnits = 256;
constexpr size_t kMaxItemUnits = 256;

std::u16string Units(const uint8_t* p, size_t n, size_t most) {
    std::u16string out;
    for (size_t i = 0; i + 1 < n && out.size() < most; i += 2)
        out += static_cast<char16_t>(p[i] | p[i + 1] << 8);
    return out;
}

size_t CountOf(const std::u16string& s, std::u16string_view what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::u16string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}

// Chains that multiply the item several times over can legitimately build items of hundreds of megabytes, which
// is no fault but too slow for fuzzing: at most two growing calls run on one item, and counts have at most three
// significant digits (besides the int32 limits and beyond, which the functions refuse at once).
// The replacement path starts a chain at every "$&" of the replacement, all on the same item, and a chain whose
// arguments hold further "$&" reaches the same growing calls from each of them; so every growing call in the text
// may run once per chain start.
bool Affordable(const std::u16string& chain) {
    CStrW text = CStrW().Assign(chain.data(), int(chain.size()));
    UnescapeFuncTextW(text);
    const std::u16string u(text.GetBuffer(), size_t(text.GetLength()));
    const size_t growing =
        CountOf(u, u"repeat") + CountOf(u, u"fill") + CountOf(u, u"replace") + CountOf(u, u"to_escaped");
    const size_t chainStarts = 1 + CountOf(chain, u"$&");
    if (growing * chainStarts > 2)
        return false;
    for (size_t i = 0; i < u.size();) {
        size_t j = i;
        while (j < u.size() && u[j] >= u'0' && u[j] <= u'9')
            ++j;
        size_t first = i; // leading zeros add nothing to a count
        while (first < j && u[first] == u'0')
            ++first;
        if (j - first > 3 && j - first < 10)
            return false;
        i = j > i ? j : i + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        LibraryStartup();
        InstallFoundItemFunctions();
        // Registry reads look into an empty store of their own.
        static char folder[] = "/tmp/fuzz-fnlib-XXXXXX";
        if (mkdtemp(folder)) {
            setenv("QUILLON_REGISTRY_DIR", folder, 1);
            std::atexit([] { rmdir(folder); });
        }
        return true;
    }();
    (void)ready;
    // mix draws from the library's generator, which the start seeds from the clock: every input starts it from the
    // same seed, so that it runs the same way each time, also when it is replayed.
    SeedRandomDefault();
    size_t split = size;
    for (size_t i = 0; i + 1 < size; i += 2)
        if (data[i] == 0 && data[i + 1] == 0) {
            split = i;
            break;
        }
    const std::u16string chain = Units(data, split, kMaxChainUnits);
    const std::u16string item = split < size ? Units(data + split + 2, size - split - 2, kMaxItemUnits) : u"";
    if (!Affordable(chain))
        return 0;

    const std::u16string templ = u"$&" + chain;
    const CStrW templText = CStrW().Assign(templ.data(), int(templ.size()));
    CStrW found = CStrW().Assign(item.data(), int(item.size()));
    const int r = RunFoundItemChainW(found, templText, 1);
    if (r < 0 || r > templText.GetLength() || uint64_t(found.GetLength()) > kMaxFoundItemUnits)
        std::abort();

    const std::u16string replacement = u"(?0$&" + chain + u")";
    CMatchResultW target(CStrW().Assign(item.data(), int(item.size())));
    const CStrW out = ReplaceByTemplateW(u"/.+/", target, replacement.c_str());
    (void)out;
    return 0;
}
