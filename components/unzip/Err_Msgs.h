// The engine's error codes, their English texts, and its exception class.
//
// A code is a signed 32-bit number that doubles as the id of its text. The
// texts are compiled in as one sorted table (ErrorText looks them up), so the
// engine needs no resource section to report a failure; a code without a text
// gives an empty message. Texts are kept byte for byte, spelling included,
// because hosts and tests compare them.
//
// Delivery: RaiseError / ReportError of the component call OnError with the
// effective code (EffectiveErrorCode below), and RaiseError then throws
// E_RAISE carrying that code and its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace vlq {

// Codes the engine delivers.
inline constexpr int32_t ecBadFileHeader = 25108;      // "Bad file header"
inline constexpr int32_t ecBadBlock = 25109;           // "Bad block"
inline constexpr int32_t ecBrokenChain = 25135;        // "Broken multi-volume chain"
inline constexpr int32_t ecWriteError = 25136;         // "Error writing to file"
inline constexpr int32_t ecCloseError = 25137;         // "Error closing file"
inline constexpr int32_t ecIncompleteCodeSet = 25138;  // "Incomplete code set"
inline constexpr int32_t ecCrcFailed = 25151;          // "File fails CRC check"
inline constexpr int32_t ecNoLabelOrSerial =
    25154;  // "Disks contains neither label nor serial numbers to compare"
inline constexpr int32_t ecNoDiskSpace = 25155;      // "Not enough disk space"
inline constexpr int32_t ecCreateDirFailed = 25156;  // "Unable to create directory"
inline constexpr int32_t ecNotAccessible = 25160;    // "is not accessible."
inline constexpr int32_t ecFileNotFound = 25172;     // "File not found"
inline constexpr int32_t ecOpenError = 25235;        // "Error opening file"
inline constexpr int32_t ecReadError = 25236;        // "Error reading file or unexpected end of file"
inline constexpr int32_t ecUnsupportedArcType =
    25242;  // "Invalid or unsupported archive type for this operation"
inline constexpr int32_t ecInconsistentLocal = 25248;  // "Inconsistant local header"
inline constexpr int32_t ecOutOfMemory = 25253;        // "Out of memory"
inline constexpr int32_t ecMaxFileSize = 25256;        // "Max file size exceeded"
inline constexpr int32_t ecEventNotAssigned = 25270;   // "Required event not assigned"
inline constexpr int32_t ecSeekError = 25292;          // "Seek error"
inline constexpr int32_t ecAmbiguousTree = 25293;      // "Ambiguous Shannon-Fano decode tree encountered"
inline constexpr int32_t ecStackOverflow = 25298;      // "Stack overflow"
inline constexpr int32_t ecUnsupportedMethod = 25326;  // "Unsupported compression method"
inline constexpr int32_t ecUserAborted = 25400;        // "User Aborted"
inline constexpr int32_t ecInvalidPassword = 26517;    // "Invalid password"
inline constexpr int32_t ecPasswordFailed = 26522;     // "Password failed"

// The text of a code, or "" when the code has none. Never null.
const char* ErrorText(int32_t code);

// Every code that has a text, ascending (for listing and tests).
struct TErrorMessage {
  int32_t Code;
  const char* Text;
};
const TErrorMessage* ErrorTable(size_t* count);

// The code that is reported and raised: while the running component has been
// aborted every failure is delivered as "User Aborted" instead.
inline constexpr int32_t EffectiveErrorCode(int32_t code, bool activeExtractorAborted) {
  return activeExtractorAborted ? ecUserAborted : code;
}

// The engine's exception. Message() is the text of Code(); what() gives the
// same text. Code() is 0 when the exception was raised with a message only
// (the short-write check of the byte layer raises it that way).
class E_RAISE : public std::exception {
 public:
  E_RAISE(int32_t code, std::string message) : code_(code), message_(std::move(message)) {}
  explicit E_RAISE(int32_t code) : code_(code), message_(ErrorText(code)) {}
  explicit E_RAISE(std::string message) : code_(0), message_(std::move(message)) {}

  const char* what() const noexcept override { return message_.c_str(); }
  int32_t Code() const { return code_; }
  const std::string& Message() const { return message_; }

 private:
  int32_t code_;
  std::string message_;
};

}  // namespace vlq
