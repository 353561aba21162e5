// The forms' automation interface: what a test driver or an accessibility tool in another process
// can learn about a form's components, including those without windows (labels, meters, timers).
//
// A program sends a form the registered message kDescribeFormMessage with wParam = a window of its
// own; the form answers, before SendMessage returns, with WM_COPYDATA (dwData kDescribeFormReply)
// holding a JSON object: the form's name, class, caption, bounds and states, the application
// title, and one entry per owned component with its name, class, caption, bounds, Visible,
// Enabled, Tag and the states of its kind (Checked, Percent, Default, colours).
#pragma once

#include <windows.h>

#include <string>

namespace vlq {

class TForm;

inline constexpr char kDescribeFormMessage[] = "VlqDescribeForm";
inline constexpr ULONG_PTR kDescribeFormReply = 0x564C5146;  // "FQLV"

std::string DescribeForm(TForm& form);

}  // namespace vlq
