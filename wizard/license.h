// Page 1: the licence notice. Text only; it checks nothing.
#pragma once

#include "Forms.h"
#include "StdCtrls.h"

namespace wizard {

using namespace vlq;

// Personalise joins the product's name to this page's caption and Label1.
class Tlicform : public TForm {
  VLQ_PUBLISHED(Tlicform)
 public:
  explicit Tlicform(TComponent* owner);

  TBevel* Bevel1 = nullptr;
  TButton* Exit = nullptr;
  TButton* Prev = nullptr;
  TButton* Next = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;

  void NextClick(TObject* Sender);
  void ExitClick(TObject* Sender);
};

// Starts null; Personalise and the destination page's PrevClick call through it, so it must point
// at the page first.
extern Tlicform* licform;

}  // namespace wizard
