// The help commands: a help document packed into the program is written into the user's profile folder and
// opened with the desktop's opener, started as a separate process that is not waited for.
#pragma once

#include <string>

struct BlobHeader;

inline constexpr char kHelpOpener[] = "xdg-open";
inline constexpr char kFilterFormatGuideName[] = "template_syntax.rtf";
inline constexpr char kGeneralHelpName[] = "Quillon_help.rtf";

// The folder the help documents are written to: $HOME, or the temporary folder ($TMPDIR, else /tmp) when HOME
// is unset or empty.
std::string HelpFolder();

// The path of an executable file called name in a folder of $PATH; empty when there is none.
std::string FindOnPath(const char* name);

// Writes the blob's unpacked bytes (without a leading UTF-8 byte-order mark) to folder/fileName, replacing any
// file there atomically. Returns the path written, or empty on any failure.
std::string WriteHelpDocument(const BlobHeader* blob, const std::string& folder, const char* fileName);

// Starts program (looked up on $PATH) with path as its one argument, through posix_spawnp without a shell; the
// process is reaped in the background. False when it cannot be started.
bool StartOpener(const char* program, const std::string& path);

// The help command: when the opener exists, writes the document into HelpFolder() and opens it; when it does
// not, does nothing. Returns the path written (empty when nothing was opened).
std::string ShowHelpDocument(const BlobHeader* blob, const char* fileName);
