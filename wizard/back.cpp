/*
 * The backdrop's fade and the helpers the pages share. The threaded timer drives the fade, and its
 * Tag chooses the phase. With Tag 0, each tick fades the end colour until Personalise runs once
 * and Tag becomes 1. From then on, each tick raises the start colour, and the last step centres
 * the graphic label and stops the timer. Personalise dereferences licform, CopyForm and pathform,
 * so those pages must exist before phase 1 ends.
 */
#include "back.h"

#include <cstdlib>

#include "Dialogs.h"
#include "Path.h"
#include "Texts.h"
#include "copy.h"
#include "license.h"

namespace wizard {

Tbackform* backform = nullptr;

// Separators are backslash, slash and colon. For example, C:\Setup\SETUP.EXE gives SETUP.EXE, then
// SETUP once the last four characters go, then setup.
std::string TitleFromExeName(const std::string& exePath) {
  const size_t slash = exePath.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? exePath : exePath.substr(slash + 1);
  if (name.size() >= 4) name.erase(name.size() - 4);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

int32_t CenteredLeft(int32_t parentWidth, int32_t width) {
  return (parentWidth - width) / 2;
}

// From 159,255,255, blue reaches 15 on the fifteenth step, ending phase 1 at 10,15,15. Red falls
// to -1 on the tenth step and is held at 10 from then on.
bool FadeEndColorStep(int32_t& red, int32_t& green, int32_t& blue) {
  red = std::abs(red) - 16;
  green -= 16;
  blue -= 16;
  if (red < 10) red = 10;
  return blue <= 20;
}

// From 0,0,0, green passes 230 at 240 on the fifteenth step. Red reaches 160 on the tenth and is
// pulled back, so it holds at 144, ending at 144,240,240.
bool RaiseStartColorStep(int32_t& red, int32_t& green, int32_t& blue) {
  red += 16;
  green += 16;
  blue += 16;
  if (red >= 159) red -= 16;
  return green > 230;
}

// Only Yes terminates; any other answer returns false, which FormCloseQuery passes on as a refused
// close.
bool ConfirmExit() {
  if (MessageDlg(kExitConfirmation, mtConfirmation, mbYes | mbNo, 0) != mrYes) return false;
  Application->Terminate();
  return true;
}

const TClassInfo& Tbackform::StaticClassInfo() {
  static const TClassInfo info = TPublisher<Tbackform>("Tbackform", &TForm::StaticClassInfo()).Build();
  return info;
}

Tbackform::Tbackform(TComponent* owner) : TForm(owner) {
  bindings_.AddField("THTimer", &THTimer);
  bindings_.AddField("LMDGraphicLabel1", &LMDGraphicLabel1);
  bindings_.AddField("Fill", &Fill);
  bindings_.AddHandler("FormCreate", this, &Tbackform::FormCreate);
  bindings_.AddHandler("FormShow", this, &Tbackform::FormShow);
  bindings_.AddHandler("OnTHTimer", this, &Tbackform::OnTHTimer);
  bindings_.AddHandler("FormCloseQuery", this, &Tbackform::FormCloseQuery);
}

void Tbackform::FormCreate(TObject* Sender) {
  Application->SetTitle(TitleFromExeName(Application->ExeName()));
  // Maximised at once, before the pages exist, so the desktop is covered from the start.
  ::ShowWindow(Handle(), SW_SHOWMAXIMIZED);
  // Kept off-screen until phase 2 ends, when OnTHTimer centres it.
  LMDGraphicLabel1->SetLeft(-1000);
  EndRed = 159;
  EndGreen = 255;
  EndBlue = 255;
  StartRed = 0;
  StartGreen = 0;
  StartBlue = 0;
}

void Tbackform::FormShow(TObject* Sender) {
  THTimer->SetEnabled(true);
}

void Tbackform::OnTHTimer(TObject* Sender) {
  if (THTimer->Tag() == 0) {
    const bool phaseDone = FadeEndColorStep(EndRed, EndGreen, EndBlue);
    Fill->SetEndColor(RGBColor(EndRed, EndGreen, EndBlue));
    if (phaseDone) {
      Personalise();
      THTimer->SetTag(1);
    }
  } else {
    const bool phaseDone = RaiseStartColorStep(StartRed, StartGreen, StartBlue);
    Fill->SetColor(RGBColor(StartRed, StartGreen, StartBlue));
    if (phaseDone) {
      LMDGraphicLabel1->SetLeft(CenteredLeft(Screen->Width(), LMDGraphicLabel1->Width()));
      THTimer->SetEnabled(false);
    }
  }
}

void Tbackform::Personalise() {
  // Each text gets the name joined to its current text, so running this a second time would add
  // the name again.
  const std::string p = fenwisp::kFullName;
  licform->Show();
  licform->BringToFront();
  LMDGraphicLabel1->SetCaption(p + LMDGraphicLabel1->Caption());
  Application->SetTitle(p + Application->Title());
  CopyForm->SetCaption(p + CopyForm->Caption());
  CopyForm->Label1->SetCaption(kReadyToInstall + CopyForm->Label1->Caption());
  AlignCenter(CopyForm->Label1);
  CopyForm->AHMFadingLabel2->SetCaption(CopyForm->AHMFadingLabel2->Caption() + p);
  licform->SetCaption(p + licform->Caption());
  licform->Label1->SetCaption(kWelcome + licform->Label1->Caption());
  pathform->SetCaption(p + pathform->Caption());
  pathform->Label1->SetCaption(kWillInstall + pathform->Label1->Caption());
  AlignCenter(pathform->Label1);
  pathform->CheckBox1->SetCaption(kAutoRun + pathform->CheckBox1->Caption());
}

void Tbackform::FormCloseQuery(TObject* Sender, bool& CanClose) {
  CanClose = ConfirmExit();
}

void Tbackform::AlignCenter(TControl* control) {
  control->SetLeft(CenteredLeft(control->Parent()->Width(), control->Width()));
}

}  // namespace wizard
