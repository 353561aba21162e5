// Text form -> binary form stream, and back.
//
// Compiling writes every component as the text names it (class, name, typed values in their order),
// so classes that only the Windows build has (the controls) compile here without being known. The
// exception is a registered class with its own state (TRegisteredClass::OwnState): only the class
// can write its record, so it is created for real, given the text's properties through the same
// reader a form uses, filled as a designer would fill it, and written with its own WriteState.
// For a payload store that means: LoadFromFile on the text's FileName, resolved against the text
// form's folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FormText.h"

namespace vlq::formc {

// Compiles text (read from file, for messages) into a whole stream; relative payload file names
// resolve against baseDir. Throws ETextFormError naming file, line and problem.
std::vector<uint8_t> CompileText(std::string_view text, const std::string& file, const std::string& baseDir);

// Reads the text form at path and compiles it; its folder is the base for payload file names.
std::vector<uint8_t> CompileFile(const std::string& path);

// Prints a binary stream as a text form. Throws EFilerError (with the byte offset of the failure
// prefixed: "offset N: Stream read error") when the stream is bad.
std::string Decompile(std::span<const uint8_t> stream);

// Makes the classes this tool knows by name available (the payload store). Idempotent.
void RegisterKnownClasses();

}  // namespace vlq::formc
