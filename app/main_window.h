// SPDX-License-Identifier: MIT
#pragma once

#include "vcl/classes.h"
#include "vcl/comctrls.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

class TMyPanel;

// The program's one window: a slider for the angle, the seven combine choices and the
// whole-drawing check box along the top, the region panel below them.
class TForm1 : public Vcl::TForm
{
public:  // made by the layout
    Vcl::TTrackBar* TrackBar1;
    Vcl::TRadioGroup* RadioGroup1;
    Vcl::TCheckBox* CheckBox1;
    void FormCreate(Vcl::TObject* Sender);
    void TrackBar1Change(Vcl::TObject* Sender);
    void RadioGroup1Click(Vcl::TObject* Sender);
    void CheckBox1Click(Vcl::TObject* Sender);

private:
    TMyPanel* MyPanel = nullptr;  // made by FormCreate, owned and parented by the window

public:
    explicit TForm1(Vcl::TComponent* Owner);
};

extern TForm1* Form1;
