// A failed wxWidgets assertion in the programs: written to standard error, and the program goes on. The toolkit's
// own handler would stop the user with a box that offers to end the program; the check itself stays on, so a test
// of a program sees every failed assertion in its standard error.
#pragma once

#include <cerrno>
#include <cstdio>
#include <wx/debug.h>
#include <wx/string.h>

inline void WriteWxAssertToStderr(const wxString& file, int line, const wxString& func, const wxString& cond,
                                  const wxString& msg) {
    wxString text;
    text << file << "(" << line << "): assertion \"" << cond << "\" failed";
    if (!func.empty())
        text << " in " << func << "()";
    if (!msg.empty())
        text << ": " << msg;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.utf8_str().data());
    std::fflush(stderr);
}

// Installs the handler above; returns the one it replaces.
inline wxAssertHandler_t ReportWxAssertsOnStderr() { return wxSetAssertHandler(&WriteWxAssertToStderr); }
