// TAHMFadingLabel: a label whose text pulses between its background colour and its font colour.
//
// Its own timer (every FadeSpeed milliseconds) moves the text one step of BetweenColors - 1 from
// the background colour to the font colour and back, and draws the caption straight onto the
// parent's surface at the label's place. It draws whether or not it is marked visible: a label
// kept invisible and parked outside its parent shows nothing until it is moved onto the parent,
// and then pulses there at once. With FadeAlltheTime off it fades in once and stays.
#pragma once

#include <windows.h>

#include <memory>

#include "MessageWindow.h"
#include "StdCtrls.h"

namespace vlq {

class TAHMFadingLabel : public TLabel, public IFormBound {
  VLQ_PUBLISHED(TAHMFadingLabel)
 public:
  explicit TAHMFadingLabel(TComponent* owner);
  ~TAHMFadingLabel() override;

  bool Fade() const { return fade_; }
  void SetFade(bool v);
  bool FadeAlltheTime() const { return fadeAllTheTime_; }
  void SetFadeAlltheTime(bool v);
  int32_t BetweenColors() const { return betweenColors_; }
  void SetBetweenColors(int32_t v);
  int32_t FadeSpeed() const { return fadeSpeed_; }
  void SetFadeSpeed(int32_t v);

  // The text colour of the current step.
  COLORREF CurrentColor() const;
  // Advances one step (what the timer does), without drawing.
  void Step();

  void Paint(HDC dc) override;
  void FormLoaded() override;
  void FormDestroying() override { StopTimer(); }

 private:
  void StartTimer();
  void StopTimer();
  void OnTick();
  void DrawOntoParent();

  bool fade_ = true;
  bool fadeAllTheTime_ = true;
  int32_t betweenColors_ = 16;
  int32_t fadeSpeed_ = 50;
  int32_t step_ = 0;      // 0 .. 2 * (BetweenColors - 1) - 1: up, then down
  bool settled_ = false;  // FadeAlltheTime off and fully faded in
  bool loaded_ = false;
  std::unique_ptr<TMessageWindow> timer_;
};

}  // namespace vlq
