// TRegistry: registry access with one root key and at most one open key.
//
// The wizard keeps one of these for its whole life and several steps drive it in turn, so the
// object's state (root key, the key last opened) is part of its contract: a failed open leaves
// the previously opened key in place, a successful one closes it, and changing the root closes
// it too. Text values are returned exactly as stored: an expandable value keeps its "%NAME%"
// references, because only the caller knows whether it wants them expanded.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "WinHandles.h"

namespace vlq {

// The platform's registry error; what() is the exact user-visible text.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TRegistry {
 public:
  TRegistry() noexcept = default;
  ~TRegistry() { CloseKey(); }
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY GetRootKey() const noexcept { return root_; }
  // A different root closes the open key; the same root changes nothing.
  void SetRootKey(HKEY root) noexcept;

  // The open key, nullptr when none.
  HKEY CurrentKey() const noexcept { return current_.get(); }
  // The path of the open key as it was given to OpenKey (without the leading backslash).
  const std::string& CurrentPath() const noexcept { return currentPath_; }

  // Opens path with full access. A path that begins with "\" is taken from the root key, any
  // other from the open key (from the root when none is open). canCreate creates missing keys.
  // On success the previously open key is closed; on failure it stays open.
  bool OpenKey(const std::string& path, bool canCreate);
  // Closes the open key without flushing it (writes reach the disk lazily, as the system likes).
  void CloseKey() noexcept;

  // The text value name of the open key: empty when the value or the open key is missing;
  // ERegistryException "Invalid data type for '<name>'" when the value is not text.
  std::string ReadString(const std::string& name) const;
  // Writes a plain text value (with its terminating zero); ERegistryException
  // "Failed to set data for '<name>'" when it cannot be written.
  void WriteString(const std::string& name, const std::string& value);

  bool ValueExists(const std::string& name) const;

 private:
  HKEY root_ = HKEY_CURRENT_USER;
  RegKeyHandle current_;
  std::string currentPath_;
};

}  // namespace vlq
