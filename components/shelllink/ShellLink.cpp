/*
 * Implements TShellLink's Write and Read over a shell link object created anew for each call,
 * together with the helpers that turn window states into show commands and derive a default
 * working folder. Write pushes every property into the object through IShellLinkA, then saves it
 * through IPersistFile. Read loads the file and pulls each property back through a freshly zeroed
 * buffer. Only creating the object and querying its two interfaces throw; the later shell calls
 * run without their results being examined.
 */
#include "ShellLink.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "WinHandles.h"
#include "platform.h"

namespace vlq {
namespace {

// The shell's buffers for every text Read takes.
constexpr int kTextBufferChars = 256;

// Asks the system for the HRESULT's message; when it has none, the text falls back to the code in
// eight hex digits, such as "OLE error 80004005".
std::string OleErrorText(HRESULT hr) {
  std::string text = plat::SystemErrorMessage(static_cast<std::uint32_t>(hr));
  if (text.empty()) {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "OLE error %.8lX", static_cast<unsigned long>(hr));
    text = fallback;
  }
  return text;
}

// The link object and the two interfaces the component talks to. Creating it is the only step of
// Write and Read that raises.
struct LinkObject {
  ComPtr<IUnknown> object;
  ComPtr<IShellLinkA> link;
  ComPtr<IPersistFile> file;

  // The object comes first, and both interfaces are then queried from it; if a step throws, the
  // members already constructed are destroyed, so their ComPtrs release what they hold.
  LinkObject() {
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                  IID_IUnknown, reinterpret_cast<void**>(object.put()));
    if (FAILED(hr)) throw EOleSysError(hr);
    if (FAILED(object->QueryInterface(IID_IShellLinkA, reinterpret_cast<void**>(link.put()))))
      throw EIntfCastError();
    if (FAILED(object->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))))
      throw EIntfCastError();
  }
};

// IPersistFile always takes UTF-16; everything else stays in the system code page.
std::wstring WidePath(const std::string& path) {
  // The first conversion only measures the UTF-16 length and the second fills a string of exactly
  // that size; an empty path returns before either call.
  if (path.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  return wide;
}

// A fresh, zeroed buffer per call: a call the shell fails leaves an empty text rather than what
// the previous call put there.
struct TextBuffer {
  char chars[kTextBufferChars];
  TextBuffer() { std::memset(chars, 0, sizeof chars); }
  // Up to the first zero, and never past the buffer when the shell filled it without one.
  std::string Text() const { return std::string(chars, strnlen(chars, kTextBufferChars)); }
};

}  // namespace

EOleSysError::EOleSysError(int32_t errorCode)
    : std::runtime_error(OleErrorText(static_cast<HRESULT>(errorCode))), errorCode_(errorCode) {}

EIntfCastError::EIntfCastError() : std::runtime_error("Interface not supported") {}

// wsNormal and any value outside the three named states become SW_SHOWNORMAL.
int ShowCommandOf(TWindowState state) {
  switch (state) {
    case wsMinimized:
      return SW_MINIMIZE;
    case wsMaximized:
      return SW_SHOWMAXIMIZED;
    case wsNormal:
    default:
      return SW_SHOWNORMAL;
  }
}

// The reverse of ShowCommandOf for its three results; a stored command such as SW_SHOWMINNOACTIVE
// keeps the caller's current state rather than guessing one.
TWindowState WindowStateFromShowCommand(int showCommand, TWindowState current) {
  switch (showCommand) {
    case SW_SHOWNORMAL:
      return wsNormal;
    case SW_SHOWMAXIMIZED:
      return wsMaximized;
    case SW_MINIMIZE:
      return wsMinimized;
    default:
      return current;
  }
}

// Example: "C:\Apps\tool.exe" gives "C:\Apps\", "C:tool.exe" gives "C:", and "tool.exe" gives an
// empty folder.
std::string LinkWorkingFolderOf(const std::string& programFile) {
  size_t cut = programFile.find_last_of("\\:");
  return cut == std::string::npos ? std::string{} : programFile.substr(0, cut + 1);
}

const TClassInfo& TShellLink::StaticClassInfo() {
  static const TClassInfo info =
      TPublisher<TShellLink>("TShellLink", &TComponent::StaticClassInfo())
          .String("Arguments", &TShellLink::Arguments, &TShellLink::SetArguments)
          .String("Description", &TShellLink::Description, &TShellLink::SetDescription)
          .String("IconFile", &TShellLink::IconFile, &TShellLink::SetIconFile)
          .String("ProgramFile", &TShellLink::ProgramFile, &TShellLink::SetProgramFile)
          .String("LinkFile", &TShellLink::LinkFile, &TShellLink::SetLinkFile)
          .String("WorkingDirectory", &TShellLink::WorkingDirectory, &TShellLink::SetWorkingDirectory)
          .Int("IconIndex", &TShellLink::IconIndex, &TShellLink::SetIconIndex)
          .Int("HotKey", &TShellLink::HotKey, &TShellLink::SetHotKey)
          .Enum("WindowState", {"wsNormal", "wsMinimized", "wsMaximized"}, &TShellLink::WindowState,
                &TShellLink::SetWindowState)
          .Build();
  return info;
}

TShellLink::TShellLink(TComponent* owner) : TComponent(owner) {
  windowState_ = wsNormal;
}

TShellLink::~TShellLink() = default;

void TShellLink::Write() {
  LinkObject shell;
  shell.link->SetArguments(arguments_.c_str());
  shell.link->SetDescription(description_.c_str());
  shell.link->SetHotkey(hotKey_);
  // The icon location is set only when a file is named, so IconIndex alone is never written.
  if (!iconFile_.empty()) shell.link->SetIconLocation(iconFile_.c_str(), static_cast<int>(iconIndex_));
  shell.link->SetPath(programFile_.c_str());
  shell.link->SetShowCmd(ShowCommandOf(windowState_));
  // The folder is derived before SetWorkingDirectory, so the shortcut stores it and the property
  // keeps it afterwards.
  if (workingDirectory_.empty()) workingDirectory_ = LinkWorkingFolderOf(programFile_);
  shell.link->SetWorkingDirectory(workingDirectory_.c_str());
  // FALSE keeps the saved file from becoming the object's current file; the result is ignored, so
  // a save that fails still returns normally.
  shell.file->Save(WidePath(linkFile_).c_str(), FALSE);
}

void TShellLink::Read() {
  LinkObject shell;
  // The load result is ignored, so when the file cannot be read the getters below run on a blank
  // object and take whatever it reports.
  shell.file->Load(WidePath(linkFile_).c_str(), STGM_READ);
  {
    TextBuffer buffer;
    shell.link->GetArguments(buffer.chars, kTextBufferChars);
    arguments_ = buffer.Text();
  }
  {
    TextBuffer buffer;
    shell.link->GetDescription(buffer.chars, kTextBufferChars);
    description_ = buffer.Text();
  }
  // Starts at zero, so a failed call stores 0 rather than an indeterminate value.
  WORD hotKey = 0;
  shell.link->GetHotkey(&hotKey);
  hotKey_ = hotKey;
  {
    TextBuffer buffer;
    int index = 0;
    shell.link->GetIconLocation(buffer.chars, kTextBufferChars, &index);
    iconFile_ = buffer.Text();
    iconIndex_ = static_cast<uint32_t>(index);
  }
  {
    TextBuffer buffer;
    WIN32_FIND_DATAA findData{};
    // SLGP_UNCPRIORITY asks for the UNC form of the target path; the call fills the find data,
    // which Read does not use.
    shell.link->GetPath(buffer.chars, kTextBufferChars, &findData, SLGP_UNCPRIORITY);
    programFile_ = buffer.Text();
  }
  int show = 0;
  shell.link->GetShowCmd(&show);
  windowState_ = WindowStateFromShowCommand(show, windowState_);
  {
    TextBuffer buffer;
    shell.link->GetWorkingDirectory(buffer.chars, kTextBufferChars);
    workingDirectory_ = buffer.Text();
  }
}

}  // namespace vlq
