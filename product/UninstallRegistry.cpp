/*
 * Reads and removes the installer's registry entries under HKEY_LOCAL_MACHINE through key handles
 * opened by OpenKey. ReadText fetches a REG_SZ value in two queries, first for its size and then
 * for its data. RecordedProductFolder passes the product key's value through
 * ProductFolderFromProgramPath, so a value of any other form yields nothing. RemoveRegistryEntries
 * ignores every failure.
 */
#include "UninstallRegistry.h"

#include <algorithm>

#include "ProductNames.h"
#include "UninstallPaths.h"
#include "WinHandles.h"

namespace fenwisp {
namespace {

// None when the key cannot be opened.
vlq::RegKeyHandle OpenKey(HKEY root, const char* key, REGSAM access) {
  vlq::RegKeyHandle open;
  // On failure the handle is reset, so callers only need to test it.
  if (RegOpenKeyExA(root, FromRoot(key), 0, access, open.put()) != ERROR_SUCCESS) open.reset();
  return open;
}

// A key the installer created for its one value goes when it holds nothing else.
void DeleteKeyIfEmpty(HKEY root, const char* key) {
  const vlq::RegKeyHandle open = OpenKey(root, key, KEY_QUERY_VALUE);
  if (!open) return;
  DWORD subkeys = 0;
  DWORD values = 0;
  if (RegQueryInfoKeyA(open.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  // A key that still holds any subkey or value stays.
  if (subkeys == 0 && values == 0) RegDeleteKeyA(root, FromRoot(key));
}

void DeleteValue(HKEY root, const char* key, const char* name) {
  if (const vlq::RegKeyHandle open = OpenKey(root, key, KEY_SET_VALUE)) RegDeleteValueA(open.get(), name);
}

}  // namespace

std::string ReadText(HKEY root, const char* key, const char* name) {
  const vlq::RegKeyHandle open = OpenKey(root, key, KEY_QUERY_VALUE);
  if (!open) return {};
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(open.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
  // Zero-sized values and values over 32768 bytes count as missing, which caps the buffer.
  if (type != REG_SZ || size == 0 || size > 32768) return {};
  std::string text(size, '\0');
  // The type is checked again because the value can change between the two queries.
  if (RegQueryValueExA(open.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  // Stored data may or may not carry its terminating zero.
  text.resize(std::min<std::size_t>(size, text.size()));
  // Cutting at the first zero drops a stored terminator and anything after an embedded zero.
  return text.substr(0, text.find('\0'));
}

std::optional<std::string> RecordedProductFolder() {
  return ProductFolderFromProgramPath(ReadText(HKEY_LOCAL_MACHINE, kProductKey, kProductValue));
}

void RemoveRegistryEntries() {
  DeleteValue(HKEY_LOCAL_MACHINE, kProductKey, kProductValue);
  // This must come after the value is deleted, or the key would never be empty.
  DeleteKeyIfEmpty(HKEY_LOCAL_MACHINE, kProductKey);
  DeleteValue(HKEY_LOCAL_MACHINE, kRunKey, kProductValue);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, FromRoot(kUninstallKey));
}

}  // namespace fenwisp
