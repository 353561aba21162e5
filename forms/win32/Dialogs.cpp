/*
 * Builds a standard Win32 message box from a dialog type and a set of button flags. The type picks
 * the icon and the caption, the flags are reduced to a MessageBoxA button layout, and the box is
 * owned by the active window or else the application window.
 */
#include "Dialogs.h"

#include <windows.h>

#include "Forms.h"

namespace vlq {

// A custom type takes the application title, or an empty caption when there is no application.
// MessageDlg copies the result at once.
const char* MessageDlgCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return "Warning";
    case mtError:
      return "Error";
    case mtInformation:
      return "Information";
    case mtConfirmation:
      return "Confirm";
    case mtCustom:
      break;
  }
  return Application != nullptr ? Application->Title().c_str() : "";
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
  UINT flags = MB_OK;
  // The first matching test wins: mbYes|mbNo|mbCancel gives Yes/No/Cancel, mbRetry alone gives
  // Retry/Cancel, and anything unmatched, including mbOK alone, stays MB_OK.
  if ((buttons & mbYes) && (buttons & mbNo)) {
    flags = (buttons & mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  } else if ((buttons & mbAbort) && (buttons & mbRetry)) {
    flags = MB_ABORTRETRYIGNORE;
  } else if (buttons & mbRetry) {
    flags = MB_RETRYCANCEL;
  } else if ((buttons & mbOK) && (buttons & mbCancel)) {
    flags = MB_OKCANCEL;
  }
  // The table is indexed in TMsgDlgType order, so mtCustom gets no icon.
  static constexpr UINT kIcons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION, 0};
  flags |= kIcons[type];
  const std::string caption = MessageDlgCaption(type);
  HWND owner = ::GetActiveWindow();
  if (owner == nullptr && Application != nullptr) owner = Application->Handle();
  // The message box's own ids are the modal results (IDYES is mrYes, and so on).
  return ::MessageBoxA(owner, text.c_str(), caption.c_str(), flags);
}

}  // namespace vlq
