// SPDX-License-Identifier: MIT
#include "app/main_window.h"

#include "region/region_panel.h"

TForm1* Form1 = nullptr;

// The window's stored layout. The toolkit runs OnCreate once this constructor has finished.
TForm1::TForm1(Vcl::TComponent* Owner) : Vcl::TForm(Owner)
{
    SetLeft(388);
    SetTop(202);
    SetClientWidth(334);
    SetClientHeight(421);
    SetPosition(Vcl::poMainFormCenter);
    SetBorderIcons(Vcl::TBorderIcons{Vcl::biSystemMenu});
    SetCaption("Form1");
    SetColor(Vcl::clBtnFace);
    Font()->SetCharset(Vcl::SHIFTJIS_CHARSET);
    Font()->SetColor(Vcl::clWindowText);
    Font()->SetHeight(-12);
    Font()->SetName("ＭＳ Ｐゴシック");
    Font()->SetStyle(Vcl::TFontStyles{});
    SetScaled(false);
    OnCreate = [this](Vcl::TObject* Sender) { FormCreate(Sender); };

    TrackBar1 = new Vcl::TTrackBar(this);
    TrackBar1->SetName("TrackBar1");
    TrackBar1->SetParent(this);
    TrackBar1->SetBounds(9, 8, 317, 40);
    TrackBar1->SetTabOrder(0);
    TrackBar1->OnChange = [this](Vcl::TObject* Sender) { TrackBar1Change(Sender); };

    RadioGroup1 = new Vcl::TRadioGroup(this);
    RadioGroup1->SetName("RadioGroup1");
    RadioGroup1->SetParent(this);
    RadioGroup1->SetBounds(19, 42, 130, 135);
    RadioGroup1->SetCaption("リージョン");
    RadioGroup1->SetTabOrder(1);
    RadioGroup1->OnClick = [this](Vcl::TObject* Sender) { RadioGroup1Click(Sender); };

    CheckBox1 = new Vcl::TCheckBox(this);
    CheckBox1->SetName("CheckBox1");
    CheckBox1->SetParent(this);
    CheckBox1->SetBounds(164, 45, 150, 17);
    CheckBox1->SetCaption("オブジェクト全体を回転");
    CheckBox1->SetTabOrder(2);
    CheckBox1->OnClick = [this](Vcl::TObject* Sender) { CheckBox1Click(Sender); };
}

void TForm1::FormCreate(Vcl::TObject* /*Sender*/)
{
    SetCaption("GDI+  リージョンの結合とリージョンの回転");

    MyPanel = new TMyPanel(this);
    MyPanel->SetParent(this);  // before any setting is written: a panel without parent drops them
    MyPanel->SetBounds(5, 180, ClientWidth() - 10, ClientHeight() - 185);
    MyPanel->SetDoubleBuffered(true);
    MyPanel->SetControlStyle(MyPanel->ControlStyle() + Vcl::csOpaque);
    MyPanel->SetBevelOuter(Vcl::bvNone);
    MyPanel->SetVisible(true);
    MyPanel->SetColor(Vcl::clWhite);
    MyPanel->SetParentBackground(false);
    MyPanel->SetAnchors(Vcl::TAnchors{Vcl::akLeft, Vcl::akTop, Vcl::akRight, Vcl::akBottom});

    // The position stays 0 through every step, so none of them raises OnChange.
    TrackBar1->SetShowSelRange(false);
    TrackBar1->SetTickStyle(Vcl::tsNone);
    TrackBar1->SetHeight(26);
    TrackBar1->SetMin(-360);
    TrackBar1->SetMax(360);
    TrackBar1->SetPosition(0);

    RadioGroup1->Items()->Add("楕円");
    RadioGroup1->Items()->Add("矩形");
    RadioGroup1->Items()->Add("Union");
    RadioGroup1->Items()->Add("Intersect");
    RadioGroup1->Items()->Add("Exclude");
    RadioGroup1->Items()->Add("Xor_");
    RadioGroup1->Items()->Add("Complement");

    RadioGroup1->SetItemIndex(0);  // runs RadioGroup1Click now, which changes nothing
}

void TForm1::TrackBar1Change(Vcl::TObject* /*Sender*/)
{
    if (MyPanel == nullptr)
        return;
    MyPanel->SetRotateAngle(TrackBar1->Position());
}

// Resetting the slider raises its OnChange at once when it stood elsewhere, so the angle 0
// reaches the panel before the new choice; both writes end in a single repaint.
void TForm1::RadioGroup1Click(Vcl::TObject* /*Sender*/)
{
    if (MyPanel == nullptr)
        return;
    TrackBar1->SetPosition(0);
    MyPanel->SetRegionCombine(RadioGroup1->ItemIndex());
}

void TForm1::CheckBox1Click(Vcl::TObject* /*Sender*/)
{
    if (MyPanel == nullptr)
        return;
    MyPanel->SetIsAllObject(CheckBox1->Checked());
}
