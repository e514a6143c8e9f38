#include "editor/ui/quillon_app.h"

wxIMPLEMENT_APP(CQuillonApp);
