// formc: the form compiler.
//
//   formc INPUT -o OUTPUT          text form -> binary form stream
//   formc --to-text INPUT [-o OUTPUT]   binary form stream -> text form (stdout without -o)
//
// Exit status: 0 done; 1 the input was refused (the message names file, line and problem);
// 2 the command line was wrong or the output could not be written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "FormCompiler.h"
#include "platform.h"

namespace {

int Usage() {
  std::cerr << "usage: formc INPUT -o OUTPUT\n"
               "       formc --to-text INPUT [-o OUTPUT]\n";
  return 2;
}

bool WriteAll(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (out) return true;
  std::remove(path.c_str());  // never leave a truncated stream behind for the build to link
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool toText = false;
  std::string input;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--to-text") {
      toText = true;
    } else if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (input.empty()) {
      input = arg;
    } else {
      return Usage();
    }
  }
  if (input.empty() || (!toText && output.empty())) return Usage();

  // A store that fails to read reports through a message box; a build tool says it on stderr.
  plat::SetMessageBoxHook([](const std::string& text, const std::string&, plat::MessageKind) {
    std::cerr << "formc: " << text << "\n";
    return true;
  });
  vlq::formc::RegisterKnownClasses();

  try {
    if (toText) {
      std::ifstream in(input, std::ios::binary);
      if (!in) {
        std::cerr << input << ": cannot open the file\n";
        return 1;
      }
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
      const std::string text = vlq::formc::Decompile(bytes);
      if (output.empty()) {
        std::cout << text;
        return std::cout.good() ? 0 : 2;
      }
      if (!WriteAll(output, text.data(), text.size())) {
        std::cerr << output << ": cannot write the file\n";
        return 2;
      }
      return 0;
    }
    const std::vector<uint8_t> stream = vlq::formc::CompileFile(input);
    if (!WriteAll(output, stream.data(), stream.size())) {
      std::cerr << output << ": cannot write the file\n";
      return 2;
    }
    return 0;
  } catch (const vlq::ETextFormError& e) {
    std::cerr << e.what() << "\n";
  } catch (const vlq::EFilerError& e) {
    std::cerr << input << ": " << e.what() << "\n";
  } catch (const std::exception& e) {
    std::cerr << input << ": " << e.what() << "\n";
  }
  return 1;
}
