// Independent XML parsers for the tests: Python's xml.etree and libxml2's xmllint, run as programs on a file.
#pragma once

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace xml_parsers {

// Runs the program (looked up on PATH) with its arguments; output receives what it wrote to stdout and stderr.
// Returns its exit code, or -1 when it could not be run.
inline int Run(const std::vector<std::string>& args, std::string& output) {
    output.clear();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Python's parser: one line per "seg" element of the file, in document order, a JSON array of the segment's text
// (its character data, inline elements' included) and its content serialised again (inline tags with their
// attributes). Any parse error makes the run fail.
inline int PythonSegments(const std::string& path, std::string& output) {
    static const char* const kScript = R"(
import json, sys, xml.etree.ElementTree as ET
for seg in ET.parse(sys.argv[1]).getroot().iter('seg'):
    seg.tail = None
    whole = ET.tostring(seg, encoding='unicode')
    inner = '' if whole.endswith('/>') and whole.count('<') == 1 else whole[whole.index('>') + 1:whole.rindex('<')]
    print(json.dumps([''.join(seg.itertext()), inner], ensure_ascii=False))
)";
    // The system's interpreter when there is one: wrappers found earlier on PATH can take a second to start.
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    return Run({python, "-c", kScript, path}, output);
}

// Python's parser: one line, a JSON array (ASCII, as json.dumps writes it by default) of the language codes of a TMX
// file as XML reads them: the header's srclang, then the xml:lang of every tuv element in document order (null for
// one without). Any parse error makes the run fail.
inline int PythonLanguages(const std::string& path, std::string& output) {
    static const char* const kScript = R"(
import json, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
lang = '{http://www.w3.org/XML/1998/namespace}lang'
header = root.find('header')
codes = [header.get('srclang') if header is not None else None] + [t.get(lang) for t in root.iter('tuv')]
print(json.dumps(codes))
)";
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    return Run({python, "-c", kScript, path}, output);
}

// A UTF-16 text as json.dumps writes a string by default (ASCII: every other unit as \uXXXX).
inline std::string JsonString(const std::u16string& text) {
    std::string out = "\"";
    for (const char16_t c : text) {
        static const char kHex[] = "0123456789abcdef";
        switch (c) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += char(c);
            } else {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += kHex[(c >> shift) & 0xF];
            }
        }
    }
    return out + "\"";
}

// The line PythonLanguages prints for the codes given.
inline std::string JsonLanguages(const std::vector<std::u16string>& codes) {
    std::string out = "[";
    for (size_t i = 0; i < codes.size(); ++i)
        out += (i ? ", " : "") + JsonString(codes[i]);
    return out + "]\n";
}

// libxml2's parser: 0 when the file is well-formed (output then empty), else its messages.
inline int Xmllint(const std::string& path, std::string& output) { return Run({"xmllint", "--noout", path}, output); }

} // namespace xml_parsers
