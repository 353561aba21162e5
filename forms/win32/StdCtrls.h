// The standard controls the wizard pages are made of.
//
// Buttons and check boxes are the system's own controls (superclassed, so focus, keyboard and
// look are the system's); labels and bevels are painted by their parent; group boxes and panels
// are containers painted here so that their graphic children share one paint pass.
#pragma once

#include <windows.h>

#include "Controls.h"

namespace vlq {

enum TAlignment : int32_t { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TGraphicControl {
  VLQ_PUBLISHED(TLabel)
 public:
  explicit TLabel(TComponent* owner);

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);

  void Paint(HDC dc) override;
  void FormLoaded() override;

 protected:
  void TextChanged() override;
  // Draws the caption in colour into rect (the label's own coordinates).
  void DrawCaption(HDC dc, const RECT& rect, COLORREF color) const;
  // The caption laid out with the label's font and wrapping (dc has the font selected).
  TextBlock Layout(HDC dc) const;

 private:
  void AdjustBounds();

  bool autoSize_ = true;
  bool wordWrap_ = false;
  bool transparent_ = false;
  TAlignment alignment_ = taLeftJustify;
  bool adjusting_ = false;
};

enum TBevelShape : int32_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle : int32_t { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
  VLQ_PUBLISHED(TBevel)
 public:
  using TGraphicControl::TGraphicControl;
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape v);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle v);
  void Paint(HDC dc) override;

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

class TButton : public TWinControl {
  VLQ_PUBLISHED(TButton)
 public:
  explicit TButton(TComponent* owner);
  bool Default() const { return default_; }
  void SetDefault(bool v);
  // Presses the button: OnClick, as a mouse click or Enter would.
  void Click() override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void ReflectedCommand(WORD code) override;

 private:
  bool default_ = false;
};

class TCheckBox : public TWinControl {
  VLQ_PUBLISHED(TCheckBox)
 public:
  explicit TCheckBox(TComponent* owner);
  bool Checked() const;
  void SetChecked(bool v);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void ReflectedCommand(WORD code) override;

 private:
  bool checked_ = false;
};

class TGroupBox : public TWinControl {
  VLQ_PUBLISHED(TGroupBox)
 public:
  explicit TGroupBox(TComponent* owner);

 protected:
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc, const RECT& client) override;
};

enum TPanelBevel : int32_t { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
  VLQ_PUBLISHED(TPanel)
 public:
  explicit TPanel(TComponent* owner);
  TPanelBevel BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel v);
  TPanelBevel BevelInner() const { return bevelInner_; }
  void SetBevelInner(TPanelBevel v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);

 protected:
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc, const RECT& client) override;

 private:
  TPanelBevel bevelOuter_ = bvRaised;
  TPanelBevel bevelInner_ = bvNone;
  TAlignment alignment_ = taCenter;
};

}  // namespace vlq
