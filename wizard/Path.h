// Page 2: the destination folder and the start-with-Windows option.
//
// The destination lives in one place only, the caption of the label `path`; every later step
// reads it there. The page owns the registry object that the install steps drive after it.
#pragma once

#include <memory>
#include <string>

#include "Forms.h"
#include "PTFolderBrowseDlg.h"
#include "Registry.h"
#include "StdCtrls.h"

namespace wizard {

using namespace vlq;

// Replaces every %NAME% reference to an environment variable with its value; references to
// unknown variables stay as they are.
std::string ExpandEnvironment(const std::string& text);

// The proposed destination from the key open on registry: its "ProgramFilesPath" value, with
// environment references expanded, a backslash and the product's name. Raises the registry's
// error when the value is not text.
std::string ProposedDestination(const TRegistry& registry);

class Tpathform : public TForm {
  VLQ_PUBLISHED(Tpathform)
 public:
  explicit Tpathform(TComponent* owner);

  TLabel* Label1 = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TButton* Button1 = nullptr;
  TLabel* path = nullptr;
  TBevel* Bevel1 = nullptr;
  TButton* Exit = nullptr;
  TButton* Prev = nullptr;
  TButton* Next = nullptr;
  TPTFolderBrowseDlg* PTFolderBrowseDlg1 = nullptr;
  TCheckBox* CheckBox1 = nullptr;

  // Created with the page and freed with it; the install steps borrow it.
  std::unique_ptr<TRegistry> Registry;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void Button1Click(TObject* Sender);
  void NextClick(TObject* Sender);
  void PrevClick(TObject* Sender);
  void ExitClick(TObject* Sender);
};

extern Tpathform* pathform;

}  // namespace wizard
