/*
 * Wraps the Win32 registry calls around one root key and at most one open key. OpenKey resolves a
 * path against either the root or the open key, and it swaps in the new handle only after the
 * system call succeeds. SetRootKey and CloseKey drop the open key. ReadString and ValueExists
 * quietly give empty or false when no key is open. ReadString and WriteString raise
 * ERegistryException with the value name quoted in the message.
 */
#include "Registry.h"

#include <vector>

namespace vlq {

namespace {

// Builds messages such as: Invalid data type for 'Path'.
std::string QuotedMessage(const char* text, const std::string& name) {
  return std::string(text) + " '" + name + "'";
}

}  // namespace

void TRegistry::SetRootKey(HKEY root) noexcept {
  if (root == root_) return;
  root_ = root;
  // The open key was resolved against the old root, so it cannot stay open under the new one.
  CloseKey();
}

bool TRegistry::OpenKey(const std::string& path, bool canCreate) {
  const bool fromRoot = !path.empty() && path.front() == '\\';
  const std::string sub = fromRoot ? path.substr(1) : path;
  // A relative path is opened below the open key, so "A" then "B" ends up at root\A\B.
  HKEY base = (fromRoot || !current_) ? root_ : current_.get();

  HKEY opened = nullptr;
  LONG rc;
  if (canCreate) {
    rc = ::RegCreateKeyExA(base, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &opened, nullptr);
  } else {
    rc = ::RegOpenKeyExA(base, sub.c_str(), 0, KEY_ALL_ACCESS, &opened);
  }
  // Returning before CloseKey is what leaves the previous key open on failure.
  if (rc != ERROR_SUCCESS) return false;

  // This is built before CloseKey because CloseKey clears currentPath_. For example, current
  // "Software\A" and path "B" give "Software\A\B".
  std::string full = (fromRoot || currentPath_.empty()) ? sub : currentPath_ + "\\" + sub;
  CloseKey();
  current_.reset(opened);
  currentPath_ = std::move(full);
  return true;
}

void TRegistry::CloseKey() noexcept {
  current_.reset();
  currentPath_.clear();
}

std::string TRegistry::ReadString(const std::string& name) const {
  if (!current_) return {};
  DWORD type = 0;
  DWORD size = 0;
  // The first query only learns the type and byte size. A missing value, or one of zero bytes,
  // reads as empty text.
  if (::RegQueryValueExA(current_.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      size == 0) {
    return {};
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    throw ERegistryException(QuotedMessage("Invalid data type for", name));
  }
  // The value may grow between the two calls; ask again with the size the system reports.
  std::vector<char> data(size + 1);
  for (;;) {
    DWORD got = static_cast<DWORD>(data.size() - 1);
    LONG rc = ::RegQueryValueExA(current_.get(), name.c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(data.data()), &got);
    if (rc == ERROR_MORE_DATA) {
      // On ERROR_MORE_DATA the system writes the needed size into got, so the buffer is regrown
      // and the read retried.
      data.assign(got + 1, '\0');
      continue;
    }
    if (rc != ERROR_SUCCESS) return {};
    // The type is checked again because the value may have been replaced between the two queries.
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      throw ERegistryException(QuotedMessage("Invalid data type for", name));
    }
    data[got] = '\0';
    // Stored text ends at its first zero, whether or not the writer counted the terminator.
    return std::string(data.data());
  }
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // The starting error makes a write with no open key throw the same exception as a failed write.
  LONG rc = ERROR_INVALID_HANDLE;
  if (current_) {
    rc = ::RegSetValueExA(current_.get(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
  }
  if (rc != ERROR_SUCCESS) throw ERegistryException(QuotedMessage("Failed to set data for", name));
}

bool TRegistry::ValueExists(const std::string& name) const {
  if (!current_) return false;
  // Null type and data pointers ask only whether the value exists, whatever its type.
  return ::RegQueryValueExA(current_.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

}  // namespace vlq
