// The standard modal message dialog.
#pragma once

#include <cstdint>
#include <string>

namespace vlq {

enum TMsgDlgType : int32_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : uint32_t {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
};
using TMsgDlgButtons = uint32_t;

// Modal results, the button pressed.
enum TModalResult : int32_t {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7
};

// The dialog's caption for each type: "Warning", "Error", "Information", "Confirm"; a custom one is
// captioned with the application title.
const char* MessageDlgCaption(TMsgDlgType type);

// Shows text with the type's icon and the given buttons, owned by the active window, and returns
// the button pressed. helpContext is accepted for the callers' sake; there is no help file.
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

}  // namespace vlq
