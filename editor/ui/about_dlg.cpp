#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "editor/ui/dialogs.h"
#include "editor/ui/icon_pixels.h"

wxBitmap QuillonBitmap(int size) {
    // The loop reads size * size pixels of four bytes each, row by row; pixel i takes bytes 4i to
    // 4i + 3.
    const std::vector<uint8_t> rgba = QuillonIconPixels(size);
    wxImage image(size, size);
    // InitAlpha creates the alpha plane; without it, GetAlpha has no plane to return.
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    for (int i = 0; i < size * size; ++i) {
        rgb[3 * i] = rgba[4 * i];
        rgb[3 * i + 1] = rgba[4 * i + 1];
        rgb[3 * i + 2] = rgba[4 * i + 2];
        alpha[i] = rgba[4 * i + 3];
    }
    return wxBitmap(image);
}

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Quillon") {
    auto* text = new wxBoxSizer(wxVERTICAL);
    auto* name = new wxStaticText(this, wxID_ANY, "Quillon, Version 1.0");
    name->SetFont(name->GetFont().Bold());
    text->Add(name, 0, wxBOTTOM, 6);
    text->Add(new wxStaticText(this, wxID_ANY, "An editor of TMX translation memories."), 0, wxBOTTOM, 6);
    text->Add(new wxStaticText(this, wxID_ANY, "Copyright (C) Varnholt"), 0);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, QuillonBitmap(48)), 0, wxRIGHT, 16);
    row->Add(text, 1);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxALL, 16);
    top->Add(CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    // SetSizerAndFit sizes the dialog to the minimum its sizers need.
    SetSizerAndFit(top);
    CentreOnParent();
}
