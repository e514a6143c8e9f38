// File names that the toolkit's windows hand over (file dialogs, drops), taken as the bytes the system holds them
// in. wx's own text of such a name comes from its file-name conversion, which gives an empty or a different text for
// a name that is not UTF-8: nothing here goes through it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxFileDialog;

// Shows the folder (bytes) first in a file dialog that has not been shown yet, and in a save dialog the name (bytes)
// in its name field; a name that is not UTF-8 is left out, as the field holds text and would give another name back.
void StartFileDialogIn(wxFileDialog& dialog, const std::string& folder, const std::string& name = {});
// The file chosen in a file dialog whose ShowModal was accepted, as bytes; nothing when the dialog holds no local
// file (a location the system cannot name, or a file: URI of another computer typed as the location the dialog
// took). A name typed with ".." that the dialog took comes back as typed (made absolute, its ".." kept), for the
// system to resolve: the toolkit's own file for it is cut by the text. A text left in a field that the dialog did not
// choose from (a file then picked in its list, its search or its recent files) does not count.
std::optional<std::string> ChosenFileBytes(wxFileDialog& dialog);
// The one way the programs ask for a file: shows the dialog (set up by the caller, without wxFD_FILE_MUST_EXIST) until
// it is cancelled or gives a file the program can take, and returns that file's bytes (ChosenFileBytes); nothing when
// cancelled or refused. A name typed with ".." is checked and chosen as the file the system names. A choice that names
// no local file is said (say: a UTF-8 text whose path holds the name's bytes) and ends the dialog; in an open dialog a
// name where no file stands is said with the system's reason, and the dialog comes back in its folder for another
// choice.
std::optional<std::string> ChooseFileIn(wxFileDialog& dialog, const std::function<void(const std::string&)>& say);
// The local files of a drop's URI list ("text/uri-list": one URI a line, lines beginning with "#" are comments), as
// bytes, in order; `refused` gets each URI that names no local file (another scheme, or a file: URI whose host is
// another computer than this one: neither "localhost" nor this computer's name).
std::vector<std::string> FilesOfUriList(const std::string& list, std::vector<std::string>* refused = nullptr);
