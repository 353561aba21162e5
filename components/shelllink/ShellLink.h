// TShellLink: writes and reads Windows shortcut files (.lnk) through the shell's link object.
//
// The caller fills the properties and calls Write, or sets LinkFile, calls Read and takes the
// properties. Each call creates its own link object (CLSID_ShellLink), uses its IShellLinkA and
// IPersistFile interfaces and releases it before returning; nothing is kept between calls. COM must
// be initialised on the calling thread.
//
// Only creating the object and obtaining its two interfaces can fail loudly (EOleSysError,
// EIntfCastError). Every other shell call is made without looking at its result: a shortcut that
// cannot be saved (its folder is missing, say) is simply not created, and Read of a missing file
// still runs through all its steps. The installer relies on that and creates the folder first.
//
// Texts are 8-bit in the system code page; only LinkFile is converted, to the UTF-16 path that
// IPersistFile takes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "Classes.h"
#include "Forms.h"

namespace vlq {

// A COM call failed; what() is the system's text for the HRESULT.
class EOleSysError : public std::runtime_error {
 public:
  explicit EOleSysError(int32_t errorCode);
  int32_t ErrorCode() const noexcept { return errorCode_; }

 private:
  int32_t errorCode_;
};

// An object does not offer an interface it was asked for: "Interface not supported".
class EIntfCastError : public std::runtime_error {
 public:
  EIntfCastError();
};

class TShellLink : public TComponent {
  VLQ_PUBLISHED(TShellLink)
 public:
  explicit TShellLink(TComponent* owner);
  ~TShellLink() override;

  // Creates or overwrites the shortcut LinkFile from the properties. When WorkingDirectory is
  // empty it first becomes the folder part of ProgramFile (up to and including the last "\" or
  // ":"), and keeps that value, so a second Write with another target reuses the first folder.
  void Write();
  // Loads LinkFile and replaces every other property with what it holds. Texts come through
  // 256-character buffers (cut there); a call the shell fails leaves its text empty and its
  // number 0. A stored show command other than 1, 3 or 6 leaves WindowState as it was.
  void Read();

  const std::string& Arguments() const { return arguments_; }
  void SetArguments(const std::string& v) { arguments_ = v; }
  const std::string& Description() const { return description_; }
  void SetDescription(const std::string& v) { description_ = v; }
  const std::string& IconFile() const { return iconFile_; }
  void SetIconFile(const std::string& v) { iconFile_ = v; }
  const std::string& ProgramFile() const { return programFile_; }
  void SetProgramFile(const std::string& v) { programFile_ = v; }
  const std::string& LinkFile() const { return linkFile_; }
  void SetLinkFile(const std::string& v) { linkFile_ = v; }
  const std::string& WorkingDirectory() const { return workingDirectory_; }
  void SetWorkingDirectory(const std::string& v) { workingDirectory_ = v; }
  uint32_t IconIndex() const { return iconIndex_; }
  void SetIconIndex(uint32_t v) { iconIndex_ = v; }
  // The hot-key word as the shell stores it: virtual-key code low, modifier flags high.
  uint16_t HotKey() const { return hotKey_; }
  void SetHotKey(uint16_t v) { hotKey_ = v; }
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState v) { windowState_ = v; }

 private:
  std::string arguments_;
  std::string description_;
  std::string iconFile_;
  std::string programFile_;
  std::string linkFile_;
  std::string workingDirectory_;
  uint32_t iconIndex_ = 0;
  uint16_t hotKey_ = 0;
  TWindowState windowState_ = wsNormal;
};

// The show command a window state is stored as: wsNormal 1 (SW_SHOWNORMAL), wsMinimized 6
// (SW_MINIMIZE), wsMaximized 3 (SW_SHOWMAXIMIZED).
int ShowCommandOf(TWindowState state);

// The window state a stored show command reads as: 1, 3 and 6 as above; any other command leaves
// the current state.
TWindowState WindowStateFromShowCommand(int showCommand, TWindowState current);

// The folder part Write gives an empty WorkingDirectory: text up to and including the last
// backslash or colon, empty when there is neither.
std::string LinkWorkingFolderOf(const std::string& programFile);

}  // namespace vlq
