// wizdrive: drives a running wizard from beside it, as a person at the desktop would.
//
// It runs in the same Wine prefix and joins the named desktop the wizard runs on, then takes one
// command per line on stdin (fields separated by tabs) and answers each with one JSON line on
// stdout. Buttons are pressed with BM_CLICK posted to the button (the same path a mouse click
// takes), message boxes are found as the system's dialog windows, and the forms' own texts and
// states come from their automation message (see forms/win32/Inspect.h), which also reaches
// labels and meters that have no window of their own.
//
//   find CLASS TITLE          top-level windows (empty CLASS or TITLE: any), with states
//   children HWND             descendant windows: class, text, states
//   describe HWND             the form's own description (JSON from the form)
//   click HWND                press a button
//   close HWND                a close request (WM_CLOSE)
//   focus                     the window that has the keyboard focus
//   msgbox                    the visible message boxes: caption, text, buttons
//   tree HWND TEXT...         in a dialog's tree, select the item reached by matching TEXTs
//   reg ROOT KEY [VALUE]      whether a key (and value) exists, with the value's type and data
//   exists PATH               whether a file or folder exists
//   regset ROOT KEY VALUE DATA [TYPE]
//                             writes a text value, REG_SZ or the TYPE given as a number (the
//                             key created if missing)
//   regdel ROOT KEY [VALUE]   deletes a value, or a key with everything below it
//   rights ROOT KEY read|full  who may change a key (created if missing): read, nobody (a key
//                             whose rights were taken away); full, everybody. Wine keeps a key's
//                             rights only while its wineserver runs, so this is the way to set them
//   text HWND                 a window's text as the system keeps it, without asking its thread
//                             (answers while that thread is busy)
//   watch FORM PANEL STOP MS [HOLD PERCENT]
//                             follows a busy form for up to MS milliseconds, until PANEL's text
//                             reads STOP: every distinct text of PANEL and every distinct
//                             description of FORM the form answered (a form answers only when its
//                             thread processes messages). With HOLD, the first description whose
//                             TotalMeter stands at PERCENT or more (below 100) while Filemeter shows
//                             a file is held: the form waits inside its answer while the file HOLD
//                             exists, so that a screenshot can be taken of that moment
//   run COMMANDLINE           starts a program on the wizard's desktop, as the shell would
//   lnk PATH                  a shortcut's contents as TShellLink::Read gives them
//   font FACE                 whether the prefix has a font of that face name, and the face a
//                             font asked for by that name gets
//   quit
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <sddl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ShellLink.h"
#include "WinHandles.h"
#include "common/json_text.h"

namespace {

constexpr UINT kCommandMessage = WM_APP + 7;
constexpr ULONG_PTR kDescribeFormReply = 0x564C5146;

std::string Json(const std::string& s) {
  return plat::JsonString(s);
}

std::string Text(HWND w) {
  char buf[1024] = {};
  // WM_GETTEXT works across processes for any window, where GetWindowText reads only the title
  // of top-level windows of other processes.
  ::SendMessageTimeoutA(w, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
  return buf;
}

std::string ClassOf(HWND w) {
  char buf[256] = {};
  ::GetClassNameA(w, buf, sizeof buf);
  return buf;
}

std::string Handle(HWND w) {
  return std::to_string(reinterpret_cast<intptr_t>(w));
}

HWND ParseHandle(const std::string& s) {
  return reinterpret_cast<HWND>(static_cast<intptr_t>(std::stoll(s)));
}

std::string WindowJson(HWND w) {
  RECT r{};
  ::GetWindowRect(w, &r);
  const LONG style = ::GetWindowLongA(w, GWL_STYLE);
  const LONG ex = ::GetWindowLongA(w, GWL_EXSTYLE);
  std::ostringstream o;
  o << "{\"hwnd\":" << Handle(w) << ",\"class\":" << Json(ClassOf(w)) << ",\"text\":" << Json(Text(w))
    << ",\"visible\":" << (::IsWindowVisible(w) ? "true" : "false")
    << ",\"enabled\":" << (::IsWindowEnabled(w) ? "true" : "false")
    << ",\"maximized\":" << ((style & WS_MAXIMIZE) ? "true" : "false")
    << ",\"topmost\":" << ((ex & WS_EX_TOPMOST) ? "true" : "false")
    << ",\"caption\":" << ((style & WS_CAPTION) == WS_CAPTION ? "true" : "false")
    << ",\"sysmenu\":" << ((style & WS_SYSMENU) ? "true" : "false") << ",\"rect\":[" << r.left << "," << r.top
    << "," << r.right << "," << r.bottom << "]";
  if (ClassOf(w) == "Button" || ClassOf(w) == "TButton" || ClassOf(w) == "TCheckBox") {
    o << ",\"checked\":" << (::SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED ? "true" : "false");
  }
  o << "}";
  return o.str();
}

// EnumWindows and EnumChildWindows with a capturing lambda (the callbacks are stdcall on i686).
template <class F>
BOOL CALLBACK EnumThunk(HWND w, LPARAM lp) {
  return (*reinterpret_cast<F*>(lp))(w) ? TRUE : FALSE;
}
template <class F>
void ForEachTopLevel(F f) {
  ::EnumWindows(&EnumThunk<F>, reinterpret_cast<LPARAM>(&f));
}
template <class F>
void ForEachChild(HWND parent, F f) {
  ::EnumChildWindows(parent, &EnumThunk<F>, reinterpret_cast<LPARAM>(&f));
}

std::string Find(const std::string& cls, const std::string& title) {
  std::string out;
  ForEachTopLevel([&](HWND w) {
    if (!cls.empty() && ClassOf(w) != cls) return true;
    if (!title.empty() && Text(w) != title) return true;
    if (!out.empty()) out += ",";
    out += WindowJson(w);
    return true;
  });
  return "{\"windows\":[" + out + "]}";
}

std::string Children(HWND parent) {
  std::string out;
  ForEachChild(parent, [&](HWND w) {
    if (!out.empty()) out += ",";
    out += WindowJson(w);
    return true;
  });
  return "{\"children\":[" + out + "]}";
}

// Receives the forms' WM_COPYDATA answers.
std::string g_reply;
HWND g_window = nullptr;
std::string g_desktop;

// A description to hold the form on (watch): armed with the file that keeps it held.
struct Hold {
  std::string file;
  int percent = 0;
  bool done = true;
} g_hold;

bool Exists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The object describing the component named name inside a form's description (the components'
// objects are flat), and an integer field of such an object (-1 when absent). Enough of a reader
// for what the forms write.
std::string ComponentJson(const std::string& form, const std::string& name) {
  const size_t at = form.find("{\"name\":\"" + name + "\"");
  if (at == std::string::npos) return {};
  return form.substr(at, form.find('}', at) - at + 1);
}

int IntField(const std::string& object, const std::string& key) {
  const size_t at = object.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::atoi(object.c_str() + at + key.size() + 3);
}

bool ShouldHold(const std::string& form) {
  if (g_hold.done) return false;
  const std::string total = ComponentJson(form, "TotalMeter");
  const std::string file = ComponentJson(form, "Filemeter");
  const int percent = IntField(total, "percent");
  return file.find("\"visible\":true") != std::string::npos &&
         file.find("\"caption\":\"\"") == std::string::npos && percent >= g_hold.percent && percent < 100;
}

LRESULT CALLBACK DriverProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    if (data->dwData == kDescribeFormReply) {
      g_reply.assign(static_cast<const char*>(data->lpData), data->cbData);
      if (ShouldHold(g_reply)) {
        // The form's thread waits in its SendMessage until this returns.
        g_hold.done = true;
        if (vlq::OwnFile(
                ::CreateFileA(g_hold.file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr))) {
          for (int i = 0; i < 300 && Exists(g_hold.file); ++i) ::Sleep(50);
        }
      }
      return TRUE;
    }
  }
  return ::DefWindowProcA(w, msg, wp, lp);
}

std::string Describe(HWND form, UINT timeout_ms = 5000) {
  static const UINT message = ::RegisterWindowMessageA("VlqDescribeForm");
  g_reply.clear();
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutA(form, message, reinterpret_cast<WPARAM>(g_window), 0, SMTO_ABORTIFHUNG,
                             timeout_ms, &result) ||
      g_reply.empty()) {
    return "{\"error\":\"no answer\"}";
  }
  return g_reply;
}

// GetWindowText of another process's window reads the text the system keeps, without a message.
std::string KeptText(HWND w) {
  char buf[1024] = {};
  ::GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

std::string Watch(HWND form, HWND panel, const std::string& stop, DWORD limit_ms,
                  const std::string& hold_file, int hold_percent) {
  g_hold = Hold{hold_file, hold_percent, hold_file.empty()};
  // The loop only collects, so that the next question is on its way before the form looks at its
  // messages again; sorting out repeats waits until the end.
  std::vector<std::string> texts, replies;
  const DWORD start = ::GetTickCount();
  bool stopping = false;
  for (;;) {
    const std::string text = KeptText(panel);
    if (texts.empty() || texts.back() != text) texts.push_back(text);
    // A busy form answers late; an answer that comes after the time-out still arrives (and is kept)
    // during a later wait.
    std::string reply = Describe(form, 200);
    if (reply.rfind("{\"error\"", 0) != 0) replies.push_back(std::move(reply));
    if (stopping || ::GetTickCount() - start > limit_ms) break;
    stopping = text == stop;
  }
  g_hold.done = true;
  // The fading notes change colour on every tick; a description counts as new only when something
  // else changed.
  static const std::regex colour("\"color\":[0-9]+");
  std::string out = "{\"texts\":[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + Json(texts[i]);
  out += "],\"forms\":[";
  std::string last;
  bool first = true;
  for (const std::string& reply : replies) {
    std::string plain = std::regex_replace(reply, colour, "\"color\":0");
    if (plain == last) continue;
    out += (first ? "" : ",") + reply;
    first = false;
    last = std::move(plain);
  }
  return out + "],\"ms\":" + std::to_string(::GetTickCount() - start) + "}";
}

std::string RunProgram(const std::string& command_line) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  std::string desktop = g_desktop;
  if (!desktop.empty()) startup.lpDesktop = desktop.data();
  PROCESS_INFORMATION process{};
  std::string line = command_line;
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return "{\"started\":false,\"error\":" + std::to_string(::GetLastError()) + "}";
  }
  const vlq::ProcessHandles started(process);
  return "{\"started\":true,\"pid\":" + std::to_string(started.id) + "}";
}

std::string ReadLink(const std::string& path) {
  vlq::TShellLink link(nullptr);
  link.SetLinkFile(path);
  link.Read();
  static constexpr const char* kStates[] = {"wsNormal", "wsMinimized", "wsMaximized"};
  std::ostringstream o;
  o << "{\"ProgramFile\":" << Json(link.ProgramFile()) << ",\"Arguments\":" << Json(link.Arguments())
    << ",\"Description\":" << Json(link.Description())
    << ",\"WorkingDirectory\":" << Json(link.WorkingDirectory()) << ",\"IconFile\":" << Json(link.IconFile())
    << ",\"IconIndex\":" << link.IconIndex() << ",\"HotKey\":" << link.HotKey() << ",\"WindowState\":\""
    << kStates[link.WindowState()] << "\"}";
  return o.str();
}

BOOL CALLBACK NoteFontFound(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

// A face the system only stands in for under that name enumerates all the same; what a control
// asking for it gets shows in the face the created font ends up with.
std::string Font(const std::string& face) {
  LOGFONTA wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  const vlq::WindowDC screen(nullptr);
  const HDC dc = screen.get();
  bool found = false;
  ::EnumFontFamiliesExA(dc, &wanted, &NoteFontFound, reinterpret_cast<LPARAM>(&found), 0);
  wanted.lfHeight = -11;
  const vlq::FontHandle font(::CreateFontIndirectA(&wanted));
  const HGDIOBJ old = ::SelectObject(dc, font.get());
  char got[LF_FACESIZE] = {};
  ::GetTextFaceA(dc, LF_FACESIZE, got);
  ::SelectObject(dc, old);
  return std::string("{\"installed\":") + (found ? "true" : "false") + ",\"face\":" + Json(got) + "}";
}

std::string Focus() {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  HWND fg = ::GetForegroundWindow();
  if (fg == nullptr || !::GetGUIThreadInfo(::GetWindowThreadProcessId(fg, nullptr), &info) ||
      info.hwndFocus == nullptr) {
    return "{\"focus\":null}";
  }
  return "{\"focus\":" + WindowJson(info.hwndFocus) + ",\"active\":" + WindowJson(info.hwndActive) + "}";
}

std::string MessageBoxes() {
  std::string out;
  ForEachTopLevel([&](HWND w) {
    if (ClassOf(w) != "#32770" || !::IsWindowVisible(w)) return true;
    std::string text, buttons;
    bool icon = false;
    for (HWND c = ::GetWindow(w, GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT)) {
      const std::string cls = ClassOf(c);
      if (cls == "Static" && (::GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        icon = ::SendMessageA(c, STM_GETICON, 0, 0) != 0;
      } else if (cls == "Static" && !Text(c).empty()) {
        text += (text.empty() ? "" : "\n") + Text(c);
      }
      if (cls == "Button" && ::IsWindowVisible(c)) {
        buttons += (buttons.empty() ? "" : ",") + std::string("{\"hwnd\":") + Handle(c) +
                   ",\"text\":" + Json(Text(c)) + "}";
      }
    }
    if (!out.empty()) out += ",";
    out += "{\"hwnd\":" + Handle(w) + ",\"caption\":" + Json(Text(w)) + ",\"text\":" + Json(text) +
           ",\"owner\":" + Handle(::GetWindow(w, GW_OWNER)) + ",\"icon\":" + (icon ? "true" : "false") +
           ",\"buttons\":[" + buttons + "]}";
    return true;
  });
  return "{\"boxes\":[" + out + "]}";
}

// --- The folder tree of another process ------------------------------------------------------

class RemoteBuffer {
 public:
  RemoteBuffer(HWND w, size_t size) : size_(size) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    process_.reset(::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
    if (process_) address_ = ::VirtualAllocEx(process_.get(), nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (address_) ::VirtualFreeEx(process_.get(), address_, 0, MEM_RELEASE);
  }
  bool ok() const { return address_ != nullptr; }
  char* at(size_t offset) const { return static_cast<char*>(address_) + offset; }
  void Write(size_t offset, const void* data, size_t n) {
    ::WriteProcessMemory(process_.get(), at(offset), data, n, nullptr);
  }
  void Read(size_t offset, void* data, size_t n) const {
    ::ReadProcessMemory(process_.get(), at(offset), data, n, nullptr);
  }

 private:
  vlq::KernelHandle process_;
  void* address_ = nullptr;
  size_t size_;
};

std::string ItemText(HWND tree, HTREEITEM item, RemoteBuffer& remote) {
  TVITEMA tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = remote.at(sizeof(TVITEMA));
  tv.cchTextMax = 260;
  remote.Write(0, &tv, sizeof tv);
  ::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.at(0)));
  char text[261] = {};
  remote.Read(sizeof(TVITEMA), text, 260);
  return text;
}

HWND FindChildByClass(HWND parent, const char* cls) {
  HWND found = nullptr;
  ForEachChild(parent, [&](HWND w) {
    if (ClassOf(w) != cls) return true;
    found = w;
    return false;
  });
  return found;
}

std::string TreeSelect(HWND dialog, const std::vector<std::string>& path) {
  HWND tree = FindChildByClass(dialog, "SysTreeView32");
  if (tree == nullptr) return "{\"error\":\"no tree\"}";
  RemoteBuffer remote(tree, sizeof(TVITEMA) + 300);
  if (!remote.ok()) return "{\"error\":\"no access to the dialog's process\"}";
  HTREEITEM item = reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  std::string seen;
  for (const std::string& want : path) {
    ::SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    HTREEITEM child = reinterpret_cast<HTREEITEM>(
        ::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    HTREEITEM match = nullptr;
    seen.clear();
    for (; child != nullptr; child = reinterpret_cast<HTREEITEM>(::SendMessageA(
                                 tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)))) {
      const std::string text = ItemText(tree, child, remote);
      if (!seen.empty()) seen += ',';
      seen += Json(text);
      if (text.find(want) != std::string::npos) {
        match = child;
        break;
      }
    }
    if (match == nullptr) return "{\"error\":\"no item " + want + "\",\"items\":[" + seen + "]}";
    item = match;
  }
  ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  return "{\"selected\":" + Json(ItemText(tree, item, remote)) + ",\"root\":" +
         Json(ItemText(tree, reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)),
                       remote)) +
         "}";
}

// --- Registry and files ----------------------------------------------------------------------

HKEY RootKey(const std::string& name) {
  if (name == "HKLM") return HKEY_LOCAL_MACHINE;
  if (name == "HKCU") return HKEY_CURRENT_USER;
  return nullptr;
}

std::string Reg(const std::string& root, const std::string& key, const std::string* value) {
  vlq::RegKeyHandle k;
  if (::RegOpenKeyExA(RootKey(root), key.c_str(), 0, KEY_READ, k.put()) != ERROR_SUCCESS)
    return "{\"key\":false}";
  std::string out = "{\"key\":true";
  if (value != nullptr) {
    DWORD type = 0, size = 0;
    if (::RegQueryValueExA(k.get(), value->c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      std::vector<char> data(size + 1);
      ::RegQueryValueExA(k.get(), value->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size);
      out += ",\"value\":true,\"type\":" + std::to_string(type);
      if (type == REG_SZ || type == REG_EXPAND_SZ) out += ",\"data\":" + Json(std::string(data.data()));
    } else {
      out += ",\"value\":false";
    }
  }
  return out + "}";
}

std::string Ok(bool ok) {
  return std::string("{\"ok\":") + (ok ? "true" : "false") + "}";
}

std::string RegSet(const std::string& root, const std::string& key, const std::string& value,
                   const std::string& data, DWORD type) {
  vlq::RegKeyHandle k;
  if (::RegCreateKeyExA(RootKey(root), key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, k.put(),
                        nullptr) != ERROR_SUCCESS) {
    return Ok(false);
  }
  const LONG rc =
      ::RegSetValueExA(k.get(), value.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1));
  return Ok(rc == ERROR_SUCCESS);
}

std::string RegDelete(const std::string& root, const std::string& key, const std::string* value) {
  if (value == nullptr)
    return Ok(::RegDeleteTreeA(RootKey(root), key.c_str()) == ERROR_SUCCESS &&
              ::RegDeleteKeyA(RootKey(root), key.c_str()) == ERROR_SUCCESS);
  vlq::RegKeyHandle k;
  if (::RegOpenKeyExA(RootKey(root), key.c_str(), 0, KEY_SET_VALUE, k.put()) != ERROR_SUCCESS)
    return Ok(false);
  const LONG rc = ::RegDeleteValueA(k.get(), value->c_str());
  return Ok(rc == ERROR_SUCCESS);
}

// The owner may always change a key's rights, so a key taken away from everybody can be given back.
std::string Rights(const std::string& root, const std::string& key, const std::string& who) {
  // Everyone (WD): read only, not inherited from the parent (P); or everything (KA).
  const char* sddl = who == "read" ? "D:P(A;;KR;;;WD)" : "D:(A;;KA;;;WD)";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr)) {
    return Ok(false);
  }
  const vlq::LocalMemory ownedSd(sd);
  vlq::RegKeyHandle k;
  LONG rc =
      ::RegCreateKeyExA(RootKey(root), key.c_str(), 0, nullptr, 0, WRITE_DAC, nullptr, k.put(), nullptr);
  if (rc == ERROR_SUCCESS) rc = ::RegSetKeySecurity(k.get(), DACL_SECURITY_INFORMATION, sd);
  return Ok(rc == ERROR_SUCCESS);
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : line) {
    if (c == '\t') {
      parts.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

std::string Run(const std::vector<std::string>& a) {
  const std::string& cmd = a[0];
  auto arg = [&](size_t i) -> std::string { return i < a.size() ? a[i] : std::string(); };
  if (cmd == "find") return Find(arg(1), arg(2));
  if (cmd == "children") return Children(ParseHandle(arg(1)));
  if (cmd == "describe") return Describe(ParseHandle(arg(1)));
  if (cmd == "click") {
    ::PostMessageA(ParseHandle(arg(1)), BM_CLICK, 0, 0);
    return "{\"ok\":true}";
  }
  if (cmd == "close") {
    ::PostMessageA(ParseHandle(arg(1)), WM_CLOSE, 0, 0);
    return "{\"ok\":true}";
  }
  if (cmd == "focus") return Focus();
  if (cmd == "msgbox") return MessageBoxes();
  if (cmd == "tree") return TreeSelect(ParseHandle(arg(1)), std::vector<std::string>(a.begin() + 2, a.end()));
  if (cmd == "reg") {
    std::string value = arg(3);
    return Reg(arg(1), arg(2), a.size() > 3 ? &value : nullptr);
  }
  if (cmd == "regset") {
    return RegSet(arg(1), arg(2), arg(3), arg(4), a.size() > 5 ? std::stoul(arg(5)) : REG_SZ);
  }
  if (cmd == "regdel") {
    std::string value = arg(3);
    return RegDelete(arg(1), arg(2), a.size() > 3 ? &value : nullptr);
  }
  if (cmd == "rights") return Rights(arg(1), arg(2), arg(3));
  if (cmd == "exists") {
    const DWORD attr = ::GetFileAttributesA(arg(1).c_str());
    return std::string("{\"exists\":") + (attr != INVALID_FILE_ATTRIBUTES ? "true" : "false") + "}";
  }
  if (cmd == "text") return "{\"text\":" + Json(KeptText(ParseHandle(arg(1)))) + "}";
  if (cmd == "watch") {
    return Watch(ParseHandle(arg(1)), ParseHandle(arg(2)), arg(3), static_cast<DWORD>(std::stoul(arg(4))),
                 arg(5), a.size() > 6 ? std::stoi(arg(6)) : 0);
  }
  if (cmd == "run") return RunProgram(arg(1));
  if (cmd == "lnk") return ReadLink(arg(1));
  if (cmd == "font") return Font(arg(1));
  return "{\"error\":\"unknown command\"}";
}

}  // namespace

int main(int argc, char** argv) {
  // Join the wizard's desktop, so that window lookups see its windows.
  if (argc > 1) {
    g_desktop = argv[1];
    HDESK desk = ::OpenDesktopA(argv[1], 0, FALSE, GENERIC_ALL);
    if (desk == nullptr || !::SetThreadDesktop(desk)) {
      std::printf("{\"error\":\"cannot join desktop %s\"}\n", argv[1]);
      return 2;
    }
  }
  // After joining: the apartment's own window would tie the thread to the desktop it started on.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DriverProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "WizDrive";
  ::RegisterClassA(&wc);
  g_window = ::CreateWindowA("WizDrive", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);

  // Commands arrive on a reader thread, so this thread keeps serving window messages (the forms'
  // answers) while it waits.
  const DWORD main_thread = ::GetCurrentThreadId();
  std::thread reader([main_thread] {
    std::string line;
    while (std::getline(std::cin, line)) {
      auto* copy = new std::string(line);
      while (!::PostThreadMessageA(main_thread, kCommandMessage, 0, reinterpret_cast<LPARAM>(copy)))
        ::Sleep(10);
    }
    ::PostThreadMessageA(main_thread, kCommandMessage, 0, 0);
  });
  reader.detach();

  MSG msg;
  while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && msg.message == kCommandMessage) {
      auto* line = reinterpret_cast<std::string*>(msg.lParam);
      if (line == nullptr) break;
      const std::vector<std::string> parts = Split(*line);
      delete line;
      if (parts[0] == "quit") break;
      std::string reply;
      try {
        reply = Run(parts);
      } catch (const std::exception& e) {
        reply = "{\"error\":" + Json(e.what()) + "}";
      }
      std::fputs((reply + "\n").c_str(), stdout);
      std::fflush(stdout);
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  std::_Exit(0);
}
