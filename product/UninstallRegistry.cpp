#include "UninstallRegistry.h"

#include <algorithm>

#include "ProductNames.h"
#include "UninstallPaths.h"

namespace fenwisp {
namespace {

class RegKey {
 public:
  RegKey() = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() {
    if (key_) RegCloseKey(key_);
  }
  bool Open(HKEY root, const char* key, REGSAM access) {
    return RegOpenKeyExA(root, FromRoot(key), 0, access, &key_) == ERROR_SUCCESS;
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// A key the installer created for its one value goes when it holds nothing else.
void DeleteKeyIfEmpty(HKEY root, const char* key) {
  RegKey open;
  if (!open.Open(root, key, KEY_QUERY_VALUE)) return;
  DWORD subkeys = 0;
  DWORD values = 0;
  if (RegQueryInfoKeyA(open.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  if (subkeys == 0 && values == 0) RegDeleteKeyA(root, FromRoot(key));
}

void DeleteValue(HKEY root, const char* key, const char* name) {
  RegKey open;
  if (open.Open(root, key, KEY_SET_VALUE)) RegDeleteValueA(open.get(), name);
}

}  // namespace

std::string ReadText(HKEY root, const char* key, const char* name) {
  RegKey open;
  if (!open.Open(root, key, KEY_QUERY_VALUE)) return {};
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(open.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
  if (type != REG_SZ || size == 0 || size > 32768) return {};
  std::string text(size, '\0');
  if (RegQueryValueExA(open.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  // Stored data may or may not carry its terminating zero.
  text.resize(std::min<std::size_t>(size, text.size()));
  return text.substr(0, text.find('\0'));
}

std::optional<std::string> RecordedProductFolder() {
  return ProductFolderFromProgramPath(ReadText(HKEY_LOCAL_MACHINE, kProductKey, kProductValue));
}

void RemoveRegistryEntries() {
  DeleteValue(HKEY_LOCAL_MACHINE, kProductKey, kProductValue);
  DeleteKeyIfEmpty(HKEY_LOCAL_MACHINE, kProductKey);
  DeleteValue(HKEY_LOCAL_MACHINE, kRunKey, kProductValue);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, FromRoot(kUninstallKey));
}

}  // namespace fenwisp
