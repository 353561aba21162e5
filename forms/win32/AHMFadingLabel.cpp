/*
 * Drives the fading label. A timer window calls OnTick, which advances step_ through Step and
 * paints the caption straight onto the parent's device context. CurrentColor turns the step into a
 * blend between the effective background colour and the font colour. The timer runs only while the
 * label is loaded, Fade is on and the label has not settled, and StartTimer checks all three.
 */
#include "AHMFadingLabel.h"

#include <algorithm>

#include "Forms.h"

namespace vlq {

namespace {
constexpr UINT_PTR kTimerId = 1;
}

const TClassInfo& TAHMFadingLabel::StaticClassInfo() {
  static const TClassInfo info =
      TPublisher<TAHMFadingLabel>("TAHMFadingLabel", &TLabel::StaticClassInfo())
          .Int("BetweenColors", &TAHMFadingLabel::BetweenColors, &TAHMFadingLabel::SetBetweenColors)
          .Default(16)
          .Bool("Fade", &TAHMFadingLabel::Fade, &TAHMFadingLabel::SetFade)
          .Default(1)
          .Bool("FadeAlltheTime", &TAHMFadingLabel::FadeAlltheTime, &TAHMFadingLabel::SetFadeAlltheTime)
          .Default(1)
          .Int("FadeSpeed", &TAHMFadingLabel::FadeSpeed, &TAHMFadingLabel::SetFadeSpeed)
          .Default(50)
          .Build();
  return info;
}

TAHMFadingLabel::TAHMFadingLabel(TComponent* owner) : TLabel(owner) {
  auto* form = dynamic_cast<TForm*>(owner);
  // A label created while its form is still reading its stream waits for FormLoaded before its
  // timer starts.
  loaded_ = form == nullptr || !form->Loading();
  StartTimer();
}

TAHMFadingLabel::~TAHMFadingLabel() {
  StopTimer();
}

void TAHMFadingLabel::SetFade(bool v) {
  fade_ = v;
  if (v) {
    StartTimer();
  } else {
    StopTimer();
    Invalidate();
  }
}

void TAHMFadingLabel::SetFadeAlltheTime(bool v) {
  fadeAllTheTime_ = v;
  settled_ = false;
  StartTimer();
}

void TAHMFadingLabel::SetBetweenColors(int32_t v) {
  // A minimum of 2 keeps last at 1 or more, so Step never takes a modulo by zero.
  betweenColors_ = std::max(v, 2);
  step_ = 0;
}

void TAHMFadingLabel::SetFadeSpeed(int32_t v) {
  fadeSpeed_ = std::max(v, 1);
  if (timer_) {
    StopTimer();
    StartTimer();
  }
}

void TAHMFadingLabel::FormLoaded() {
  TLabel::FormLoaded();
  loaded_ = true;
  StartTimer();
}

void TAHMFadingLabel::StartTimer() {
  if (!loaded_ || !fade_ || settled_) return;
  // The window is created once and reused, and SetTimer with the same id replaces a running timer,
  // so repeated starts never stack ticks.
  if (!timer_) {
    timer_ = std::make_unique<TMessageWindow>([this](UINT msg, WPARAM, LPARAM) -> LRESULT {
      if (msg == WM_TIMER) OnTick();
      return 0;
    });
  }
  ::SetTimer(timer_->Handle(), kTimerId, static_cast<UINT>(fadeSpeed_), nullptr);
}

void TAHMFadingLabel::StopTimer() {
  if (timer_) ::KillTimer(timer_->Handle(), kTimerId);
}

COLORREF TAHMFadingLabel::CurrentColor() const {
  const COLORREF back = ColorToRGB(EffectiveColor());
  const COLORREF front = ColorToRGB(EffectiveFont().Color());
  if (!fade_ || settled_) return front;
  const int last = betweenColors_ - 1;  // steps each way
  // With BetweenColors 16, last is 15 and step_ runs 0 .. 29. Steps 0 .. 15 give levels 0 .. 15,
  // steps 16 .. 29 give 14 .. 1, and then the step wraps to 0.
  const int level = step_ <= last ? step_ : 2 * last - step_;
  return BlendColor(back, front, level, betweenColors_);
}

void TAHMFadingLabel::Step() {
  const int last = betweenColors_ - 1;
  // With FadeAlltheTime off, the fade stops at the top level, and CurrentColor then returns the
  // plain font colour.
  if (!fadeAllTheTime_ && step_ >= last) {
    settled_ = true;
    return;
  }
  step_ = (step_ + 1) % (2 * last);
}

void TAHMFadingLabel::OnTick() {
  Step();
  DrawOntoParent();
  if (settled_) StopTimer();
}

void TAHMFadingLabel::DrawOntoParent() {
  TWinControl* parent = Parent();
  // Visible() is not consulted. The parent's window must only exist and be shown, and the label
  // must overlap the parent's client area.
  if (parent == nullptr || !parent->HandleAllocated() || !::IsWindowVisible(parent->Handle())) return;
  RECT bounds = BoundsRect();
  RECT client;
  ::GetClientRect(parent->Handle(), &client);
  RECT visible;
  if (!::IntersectRect(&visible, &bounds, &client)) return;
  WindowDC dc(parent->Handle());
  // Clipping and the origin are set as in PaintControls, so Paint draws at 0,0 inside the label's
  // bounds.
  SavedDC saved(dc.get());
  ::IntersectClipRect(dc.get(), bounds.left, bounds.top, bounds.right, bounds.bottom);
  ::OffsetViewportOrgEx(dc.get(), bounds.left, bounds.top, nullptr);
  ::SelectObject(dc.get(), GdiFont());
  Paint(dc.get());
}

void TAHMFadingLabel::Paint(HDC dc) {
  const RECT r{0, 0, Width(), Height()};
  if (!Transparent()) FillSolid(dc, r, ColorToRGB(EffectiveColor()));
  DrawCaption(dc, r, CurrentColor());
}

}  // namespace vlq
