// The help commands: a help document packed into the program is written into the user's profile folder and
// opened with the desktop's opener, started as a separate process that is not waited for.
#pragma once

#include <functional>
#include <string>

#include "text/str.h"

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
// file there atomically. Returns the path written, or empty on any failure (its error number in *error when
// given).
std::string WriteHelpDocument(const BlobHeader* blob, const std::string& folder, const char* fileName,
                              int* error = nullptr);

// Starts program (looked up on $PATH) with path as its one argument, through posix_spawnp without a shell; the
// process is reaped in the background, and ended (when given) then runs on the reaping thread with its wait
// status. False when it cannot be started (the error number in *error when given).
bool StartOpener(const char* program, const std::string& path, std::function<void(int status)> ended = {},
                 int* error = nullptr);

// Tells the user why the help command showed nothing; it may be called on another thread.
using HelpFailure = std::function<void(const CStrW& message)>;

// The help command: writes the document into HelpFolder() and opens it with the opener. When the document cannot
// be written, or the opener is missing, cannot be started or ends with a failure (no viewer for the document),
// failed gets the message, which names the written document by its whole path; for an opener that ends with a
// failure it is called on the reaping thread. Returns the path written (empty when nothing was opened).
std::string ShowHelpDocument(const BlobHeader* blob, const char* fileName, HelpFailure failed = {});
