/*
 * Turns engine values into the words vlqunzip prints: method names, DOS timestamps, savings
 * ratios, byte counts, engine error codes and terminal-bound names. Each function is a pure
 * conversion with no state shared between them.
 */
#include "words.h"

#include <cmath>
#include <cstdio>

#include "Err_Msgs.h"
#include "vlqTypes.h"

namespace vlqunzip {

std::string MethodName(int32_t method, uint16_t generalFlag) {
  switch (method) {
    case vlq::kMethodStored:
      return "Stored";
    case vlq::kMethodShrunk:
      return "Shrunk";
    case vlq::kMethodReduced1:
    case vlq::kMethodReduced1 + 1:
    case vlq::kMethodReduced1 + 2:
    case vlq::kMethodReduced4:
      // The suffix counts from kMethodReduced1, so kMethodReduced1 + 1 gives "Reduce2".
      return "Reduce" + std::to_string(method - vlq::kMethodReduced1 + 1);
    case vlq::kMethodImploded:
      return "Implode";
    case vlq::kMethodDeflated: {
      // Bits 1-2 record the level the writer chose: normal, maximum, fast, super fast.
      static const char* const levels[] = {"Defl:N", "Defl:X", "Defl:F", "Defl:S"};
      // Masking with 3 keeps the index in 0 to 3, so every flag value picks one of the four names.
      return levels[(generalFlag >> 1) & 3];
    }
    case 9:
      return "Def64";
    case 12:
      return "BZip2";
    case 14:
      return "LZMA";
    case 93:
      return "Zstd";
    case 95:
      return "XZ";
    case 98:
      return "PPMd";
    case 99:
      return "AES";
    default: {
      char text[16];
      // Only the low 16 bits are shown, at most five digits, so the text always fits in 16 bytes;
      // method 200 gives "Unk:200".
      std::snprintf(text, sizeof text, "Unk:%03d", static_cast<int>(method & 0xFFFF));
      return text;
    }
  }
}

std::string DosDateText(uint32_t dosDateTime) {
  // The high half holds the date: years since 1980 in bits 9 to 15, month in bits 5 to 8, day in
  // bits 0 to 4. The low half holds hours in bits 11 to 15 and minutes in bits 5 to 10; the
  // seconds field is dropped.
  const uint32_t date = dosDateTime >> 16;
  const uint32_t time = dosDateTime & 0xFFFF;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", 1980 + (date >> 9), (date >> 5) & 0x0F,
                date & 0x1F, time >> 11, (time >> 5) & 0x3F);
  return text;
}

std::string RatioText(int64_t compressed, int64_t size) {
  // A zero or negative size would make the division meaningless.
  if (size <= 0) return "0%";
  // 300 compressed of 1000 gives 70%; 1120 of 1000 gives -12%.
  const double saved = 100.0 * static_cast<double>(size - compressed) / static_cast<double>(size);
  return std::to_string(std::llround(saved)) + "%";
}

std::string BytesText(double bytes) {
  static const char* const units[] = {"B", "kB", "MB", "GB", "TB"};
  int unit = 0;
  // Steps are decimal and stop at TB: 12345678 becomes 12.345678 in MB and prints "12.3 MB".
  // Values under 1000 print with no decimals.
  while (bytes >= 1000 && unit < 4) {
    bytes /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

std::string PlainError(int32_t code) {
  switch (code) {
    case vlq::ecBadFileHeader:
    case vlq::ecInconsistentLocal:
      return "damaged entry header";
    case vlq::ecBadBlock:
    case vlq::ecIncompleteCodeSet:
    case vlq::ecAmbiguousTree:
    case vlq::ecStackOverflow:
    case vlq::ecReadError:
      return "damaged compressed data";
    case vlq::ecCrcFailed:
      return "bad CRC (the data differs from what was stored)";
    case vlq::ecWriteError:
      return "cannot write the file (is the disk full?)";
    case vlq::ecCloseError:
      return "cannot finish writing the file";
    case vlq::ecNoDiskSpace:
      return "not enough free space on the target disk";
    case vlq::ecCreateDirFailed:
      return "cannot create the folder";
    case vlq::ecOpenError:
      return "cannot create the file";
    case vlq::ecMaxFileSize:
      return "too large (2 GiB or more)";
    case vlq::ecUnsupportedMethod:
      return "compressed by a method vlqunzip does not decode";
    case vlq::ecUnsupportedArcType:
      return "not a ZIP archive";
    case vlq::ecOutOfMemory:
      return "out of memory";
    case vlq::ecUserAborted:
      return "stopped";
    case vlq::ecInvalidPassword:
      return "the password given does not fit";
    case vlq::ecPasswordFailed:
      return "no password given fits";
    case vlq::ecEventNotAssigned:
      return "encrypted, and no password fits";
    default:
      // Codes without a plain wording use the engine's own text.
      return vlq::ErrorText(code);
  }
}

std::string Printable(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      shown += '^';
      // XOR 0x40 flips bit 6: 0x0A becomes 'J' and 0x7F becomes '?'. Bytes from 0x80 up pass
      // through unchanged.
      shown += static_cast<char>(b ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace vlqunzip
