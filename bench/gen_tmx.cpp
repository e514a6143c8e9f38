// gen_tmx UNITS OUT.tmx [--utf16]
// Writes a deterministic TMX file for the benchmarks: three languages (en-US, de-DE, ja-JP), unit attributes,
// one prop per unit, inline tags, character references, non-Latin text, and a few units that lack a language.
// Without --utf16 the file is UTF-8 with LF line ends; with it, UTF-16LE with a byte-order mark and CR LF.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A fixed seed makes every run with the same arguments write the same file. Each call to next
// applies three shift-and-xor steps to the 64-bit state and returns bits 11 to 42 of the result.
struct Rng {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 11);
    }
    // Reduces a draw modulo n, so n must be nonzero; every caller passes a constant or an array
    // size. The order of draws in main fixes the output, so adding, removing or reordering a draw
    // changes every later unit.
    uint32_t below(uint32_t n) { return next() % n; }
};

const char* const kEnglish[] = {"the", "file", "translation", "memory", "segment", "editor", "quickly", "review",
                                "source", "target", "language", "unit", "saves", "opens", "every", "project",
                                "customer", "terminology", "approved", "draft", "update", "version", "manual",
                                "button", "window", "click", "select", "option", "settings", "error"};
const char* const kGerman[] = {"die", "Datei", "Übersetzung", "Speicher", "Segment", "Größe", "schnell", "prüfen",
                               "Quelle", "Ziel", "Sprache", "Einheit", "speichert", "öffnet", "jedes", "Projekt",
                               "Kunde", "Terminologie", "genehmigt", "Entwurf", "Änderung", "Fassung", "Handbuch",
                               "Schaltfläche", "Fenster", "klicken", "wählen", "Option", "Einstellungen", "Fehler"};
const char* const kJapanese[] = {"ファイル", "翻訳", "メモリ", "セグメント", "編集", "確認", "原文", "訳文",
                                 "言語", "単位", "保存", "開く", "プロジェクト", "顧客", "用語", "承認",
                                 "下書き", "更新", "版", "マニュアル", "ボタン", "ウィンドウ", "設定", "エラー",
                                 "𠀋", "選択"};

// Appends 4 to 11 words, drawn from words, to out. After each word, r in 0..59 adds one extra item
// for values 0 to 4 (an escaped ampersand, a ph tag, a bpt/ept pair around another word, an
// en-dash reference or a quoted word). So about one word in twelve carries markup. When spaces is
// false, as for the Japanese list, words are joined with nothing and the sentence ends with "。"
// instead of ".".
template <size_t N> void sentence(std::string& out, const char* const (&words)[N], Rng& rng, bool spaces,
                                  uint32_t unit) {
    uint32_t count = 4 + rng.below(8);
    for (uint32_t i = 0; i < count; ++i) {
        if (i && spaces) out += ' ';
        out += words[rng.below(N)];
        uint32_t r = rng.below(60);
        if (r == 0) out += " &amp; ";
        else if (r == 1) out += "<ph x=\"" + std::to_string(unit % 7 + 1) + "\"/>";
        else if (r == 2) out += "<bpt i=\"1\">&lt;b&gt;</bpt>" + std::string(words[rng.below(N)]) +
                                "<ept i=\"1\">&lt;/b&gt;</ept>";
        else if (r == 3) out += " &#x2013; ";
        else if (r == 4) out += " &quot;" + std::string(words[rng.below(N)]) + "&quot;";
    }
    out += spaces ? "." : "。";
}

// Collects output in buf_ and writes it in blocks of at least 1 MiB, plus whatever is left when
// flush is called. The caller must call flush before closing the file: no other code writes the
// remaining bytes. ok_ turns false on the first short write and stays false.
class Writer {
  public:
    Writer(FILE* f, bool utf16) : f_(f), utf16_(utf16) {
        // The byte-order mark goes into the buffer first, so it is the first thing written.
        if (utf16_) put16(0xFEFF);
    }
    bool ok() const { return ok_; }
    void line(std::string_view text) {
        if (!utf16_) {
            buf_.append(text);
            buf_ += '\n';
        } else {
            encode(text);
            put16('\r');
            put16('\n');
        }
        if (buf_.size() >= (1u << 20)) flush();
    }
    void flush() {
        if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) ok_ = false;
        buf_.clear();
    }

  private:
    // Writes the low byte first, which gives UTF-16LE. It is used only for values below 0x10000.
    void put16(uint32_t u) {
        buf_ += static_cast<char>(u & 0xFF);
        buf_ += static_cast<char>(u >> 8);
    }
    // Decodes the UTF-8 text and re-encodes it as UTF-16. A lead byte of the form 110xxxxx starts
    // 2 bytes, 1110xxxx starts 3 bytes, and any other byte of 0x80 or more starts 4. Each
    // continuation byte adds 6 bits. A code point at or above 0x10000 becomes a surrogate pair:
    // for example, 0x1F600 minus 0x10000 is 0xF600, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 =
    // 0xDE00.
    void encode(std::string_view s) {
        for (size_t i = 0; i < s.size();) {
            auto c = static_cast<unsigned char>(s[i]);
            uint32_t cp;
            int n;
            if (c < 0x80) { cp = c; n = 1; }
            else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
            else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
            else { cp = c & 0x07; n = 4; }
            for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            i += n;
            if (cp >= 0x10000) {
                cp -= 0x10000;
                put16(0xD800 + (cp >> 10));
                put16(0xDC00 + (cp & 0x3FF));
            } else {
                put16(cp);
            }
        }
    }
    FILE* f_;
    bool utf16_;
    bool ok_ = true;
    std::string buf_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_tmx UNITS OUT.tmx [--utf16]\n");
        return 1;
    }
    char* end = nullptr;
    long long units = std::strtoll(argv[1], &end, 10);
    // A nonempty tail after the digits is rejected, and so is any count outside 0 to 100000000. A
    // count of 0 writes only the header and an empty body.
    if (*end || units < 0 || units > 100000000) {
        std::fprintf(stderr, "gen_tmx: bad unit count '%s'\n", argv[1]);
        return 1;
    }
    // The flag is recognised only as the third argument; any other text there leaves the output as
    // UTF-8.
    bool utf16 = argc > 3 && std::strcmp(argv[3], "--utf16") == 0;
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    Writer w(f, utf16);
    Rng rng;
    w.line(utf16 ? "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    w.line("<tmx version=\"1.4\">");
    w.line("  <header creationtool=\"gen_tmx\" creationtoolversion=\"1.0\" segtype=\"sentence\" "
           "o-tmf=\"gen\" adminlang=\"en-US\" srclang=\"en-US\" datatype=\"plaintext\">");
    w.line("  </header>");
    w.line("  <body>");
    std::string s;
    for (long long u = 0; u < units; ++u) {
        auto unit = static_cast<uint32_t>(u);
        char head[200];
        // The date fields come from unit modulo 12, 28, 24 and 60, so each field stays in range.
        // Only usagecount uses a random draw.
        std::snprintf(head, sizeof head,
                      "    <tu creationdate=\"2024%02u%02uT%02u%02u%02uZ\" creationid=\"USER%u\" usagecount=\"%u\">",
                      1 + unit % 12, 1 + unit % 28, unit % 24, unit % 60, (unit * 7) % 60, unit % 5,
                      rng.below(20));
        w.line(head);
        s = "      <prop type=\"x-Domain\">Domain ";
        s += std::to_string(rng.below(12));
        s += "</prop>";
        w.line(s);
        // For example, units 13, 110 and 207 each drop one language, chosen from 1 to 3. The loop
        // below skips that language, so those units hold only two tuv elements.
        uint32_t missing = (unit % 97 == 13) ? 1 + rng.below(3) : 0; // about 1% lack one language
        for (uint32_t lang = 1; lang <= 3; ++lang) {
            if (lang == missing) continue;
            w.line(lang == 1 ? "      <tuv xml:lang=\"en-US\">" : lang == 2 ? "      <tuv xml:lang=\"de-DE\">"
                                                                             : "      <tuv xml:lang=\"ja-JP\">");
            s = "        <seg>";
            if (lang == 1) sentence(s, kEnglish, rng, true, unit);
            else if (lang == 2) sentence(s, kGerman, rng, true, unit);
            else sentence(s, kJapanese, rng, false, unit);
            s += "</seg>";
            w.line(s);
            w.line("      </tuv>");
        }
        w.line("    </tu>");
    }
    w.line("  </body>");
    w.line("</tmx>");
    w.flush();
    // fclose is still checked after a failed write, because it can fail on its own while flushing
    // the stdio buffer.
    if (!w.ok() || std::fclose(f) != 0) {
        std::fprintf(stderr, "gen_tmx: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
