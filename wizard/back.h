// The backdrop: the application's main form, a borderless maximised window covering the screen
// with a gradient. Its two-phase colour fade reveals the licence page and writes the product's
// name into every page; it also names the application and centres the pages' labels.
#pragma once

#include <cstdint>
#include <string>

#include "Forms.h"
#include "LMDControls.h"
#include "ThreadedTimer.h"

namespace wizard {

using namespace vlq;

// The application title made from the program's path: the file name without its folder, its last
// four characters (the extension) removed, letters A to Z lower-cased. A name of fewer than four
// characters keeps them all.
std::string TitleFromExeName(const std::string& exePath);

// The left position that centres a control of `width` in a parent of `parentWidth`, truncated
// toward zero (a control wider than its parent gets a negative position).
int32_t CenteredLeft(int32_t parentWidth, int32_t width);

// One fade step of each phase on three colour components. Each returns true when the step ends
// its phase: the end colour fades down by 16 a step (red never below 10) until blue is 20 or less;
// the start colour rises by 16 a step (red held below 159) until green passes 230.
bool FadeEndColorStep(int32_t& red, int32_t& green, int32_t& blue);
bool RaiseStartColorStep(int32_t& red, int32_t& green, int32_t& blue);

// The exit confirmation every page and the backdrop ask. Yes asks the application to terminate
// (the calling handler still runs to its end) and returns true.
bool ConfirmExit();

class Tbackform : public TForm {
  VLQ_PUBLISHED(Tbackform)
 public:
  explicit Tbackform(TComponent* owner);

  TThreadedTimer* THTimer = nullptr;
  TLMDGraphicLabel* LMDGraphicLabel1 = nullptr;
  TLMDFormFill* Fill = nullptr;

  // The fade's colours: the end colour, faded in phase 1, and the start colour, raised in phase 2.
  int32_t EndRed = 0;
  int32_t EndGreen = 0;
  int32_t EndBlue = 0;
  int32_t StartRed = 0;
  int32_t StartGreen = 0;
  int32_t StartBlue = 0;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void OnTHTimer(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  // control's left := (its parent's outer width - its width) div 2.
  void AlignCenter(TControl* control);

 private:
  // Shows the licence page and puts the product's name into every page's texts.
  void Personalise();
};

extern Tbackform* backform;

}  // namespace wizard
