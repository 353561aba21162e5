// A reader for the string tables of Windows executables (PE images), written for untrusted files.
//
// LoadString on Windows maps the image and walks its resource tree; natively there is no loader, so
// this code walks the same tree straight from the file:
//   DOS header -> "PE\0\0" -> COFF header -> optional header (PE32 or PE32+) -> data directory 2
//   (resources) -> section table (to turn the resource RVA into a file offset) ->
//   resource directory, three levels: type 6 (RT_STRING) -> block id/16 + 1 -> language ->
//   data entry -> block of 16 strings, each a 16-bit length in UTF-16 units and the units.
// Every read goes through the byte source with an explicit bounds check; directory entry counts are
// bounded by the bytes that are really there, so a hostile file cannot make it loop or read wild.
//
// Language choice when a block exists in several languages: neutral (0), then US English (0x409),
// then the first one listed, which is what the loader falls back to on an English system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace plat::pe {

// Reads size bytes at offset into buffer; false when the source does not hold all of them.
using ByteSource = std::function<bool(std::uint64_t offset, void* buffer, std::size_t size)>;

// The UTF-16 text of string id, nullopt when the image is not a PE file, has no string table, has
// no such string, or is damaged. An empty string is returned as an empty value (callers decide).
std::optional<std::u16string> FindString(const ByteSource& source, std::uint32_t id);

// The same over an image held in memory.
std::optional<std::u16string> FindString(const std::uint8_t* data, std::size_t size, std::uint32_t id);

// UTF-16 to the ANSI code page (Windows-1252); characters it lacks become "?".
std::string Utf16ToAnsi(const std::u16string& text);

}  // namespace plat::pe
