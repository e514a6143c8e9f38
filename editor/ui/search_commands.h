// Edit > Find, Edit > Replace and View > Go to line in the frame, with their dialogs.
#pragma once

class CMainFrame;
class CQuillonView;

void InstallSearchCommands(CMainFrame& frame, CQuillonView& view);

// View > Detailed view: the pane below the grid that shows and edits the current row.
void InstallDetailView(CMainFrame& frame, CQuillonView& view);

// View > Scroll pages: the track bar beside the grid that pages through the whole document.
void InstallScrollPages(CMainFrame& frame, CQuillonView& view);
