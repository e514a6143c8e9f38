// bench_recode FILE.tmx (UTF-8): recodes the file to UTF-16 and back with the recoding engine and with
// iconv(3) into files beside it, and prints the throughput of each in MB of input per second.
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iconv.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "text/globals.h"
#include "tools/recode.h"

namespace {

// Seconds since t0 on the steady clock; main resets t0 right before each run, so each figure
// covers one recoding alone.
double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Size in decimal megabytes (bytes / 1e6), or 0 when stat fails.
double FileMB(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
}

// The same job as the engine's: streamed in 1 MB pieces, written to a file and synced.
bool IconvFile(const char* from, const char* to, const std::string& src, const std::string& dst) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    int in = open(src.c_str(), O_RDONLY);
    int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The output buffer is four times the 1 MB input piece: UTF-8 to UTF-16LE at most doubles the
    // bytes and UTF-16 to UTF-8 at most multiplies them by 1.5, so one call's output always fits.
    std::vector<char> ibuf(1 << 20), obuf(4 << 20);
    size_t left = 0;
    bool ok = in >= 0 && out >= 0;
    while (ok) {
        ssize_t n = read(in, ibuf.data() + left, ibuf.size() - left);
        // Ends at end of file or on a read error.
        if (n <= 0) break;
        char* ip = ibuf.data();
        size_t il = left + static_cast<size_t>(n);
        char* op = obuf.data();
        size_t ol = obuf.size();
        // iconv converts as much of the piece as it can and leaves unconverted bytes in ip/il,
        // such as a character cut off at the piece's end.
        iconv(cd, &ip, &il, &op, &ol);
        ok = write(out, obuf.data(), obuf.size() - ol) == static_cast<ssize_t>(obuf.size() - ol);
        // The leftover bytes move to the front so the next read appends after them; e.g. two bytes
        // of a three-byte UTF-8 character carry over.
        std::copy(ip, ip + il, ibuf.data());
        left = il;
    }
    // fsync makes the time include the write to disk, as the engine's synced output does.
    ok = ok && fsync(out) == 0;
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    iconv_close(cd);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_recode FILE.tmx (UTF-8)\n");
        return 1;
    }
    LibraryStartup();
    std::string src = argv[1], u16 = src + ".bench16", back = src + ".bench8", i16 = src + ".iconv16",
                i8 = src + ".iconv8";
    // The UTF-16 to UTF-8 rates divide by mb16, the size of the engine's UTF-16 output, not by
    // this figure.
    double mb8 = FileMB(src);
    auto t0 = std::chrono::steady_clock::now();
    // Each later run starts only while ok holds, since the reverse runs read the earlier outputs.
    bool ok = RecodeFile(src, u16, RecodeUtf8ToUtf16).ok;
    double ours16 = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    ok = ok && RecodeFile(u16, back, RecodeUtf16ToUtf8).ok;
    double ours8 = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    ok = ok && IconvFile("UTF-8", "UTF-16LE", src, i16);
    double iconv16 = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    ok = ok && IconvFile("UTF-16LE", "UTF-8", i16, i8);
    double iconv8 = Seconds(t0);
    double mb16 = FileMB(u16);
    for (const std::string& f : {u16, back, i16, i8}) unlink(f.c_str());
    if (!ok) {
        std::fprintf(stderr, "bench_recode: a run failed\n");
        return 1;
    }
    std::printf("input_mb: %.1f MB\n", mb8);
    // Rate = MB / seconds; 100 MB in 0.5 s prints 200 MB/s.
    std::printf("recode_utf8_to_utf16: %.0f MB/s\n", mb8 / ours16);
    std::printf("iconv_utf8_to_utf16: %.0f MB/s\n", mb8 / iconv16);
    std::printf("recode_utf16_to_utf8: %.0f MB/s\n", mb16 / ours8);
    std::printf("iconv_utf16_to_utf8: %.0f MB/s\n", mb16 / iconv8);
    return 0;
}
