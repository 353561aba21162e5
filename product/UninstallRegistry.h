// The uninstaller's side of the registry: what it reads of the installer's entries and how it
// removes them. A unit of its own so that tests can run it on the entries the installer's own
// steps wrote.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace fenwisp {

// Keys are given as ProductNames.h spells them (from the root, with a leading backslash or not).

// A REG_SZ value, as the installer and the shell write them; empty when the key or value is
// missing or of another type.
std::string ReadText(HKEY root, const char* key, const char* name);

// The destination folder the product key's value records, when the value has the installer's
// form (see UninstallPaths.h); nothing otherwise.
std::optional<std::string> RecordedProductFolder();

// Deletes the product key's value (and the key once it holds nothing else), the start-with-Windows
// value and the uninstall key. Entries already gone are no failure.
void RemoveRegistryEntries();

}  // namespace fenwisp
