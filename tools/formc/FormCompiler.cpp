/*
 * Compiles a parsed text form into a binary form stream, and prints such a stream back as text.
 * Compiler walks the parsed tree depth-first. A node whose registered class has OwnState is
 * created and given its properties one at a time through TReader. It is filled from a payload file
 * when it is a TFileStorage, then writes itself. Every other node is written field by field as the
 * text has it. Stream and component errors are rethrown as ETextFormError naming the text form's
 * file and the line of the node or property at fault.
 */
#include "FormCompiler.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "FStorage.h"
#include "platform.h"

namespace vlq::formc {

namespace {

namespace fs = std::filesystem;

// Returns the first property whose name SameText matches, or null when the node has none.
const TFormProperty* FindProp(const TFormObject& node, std::string_view name) {
  for (const TFormProperty& p : node.Props) {
    if (SameText(p.Name, name)) return &p;
  }
  return nullptr;
}

// A payload file name from a text form: "/" or "\" separate folders on either build.
fs::path ResolvePayload(const std::string& name, const std::string& baseDir) {
  std::string portable = name;
#ifndef _WIN32
  // Windows already takes both separators; elsewhere a backslash is only a name character, so each
  // one becomes "/".
  for (char& c : portable) {
    if (c == '\\') c = '/';
  }
#endif
  fs::path p(portable);
  // Example: baseDir "forms" and name "data\\a.bin" give the absolute form of "forms/data/a.bin",
  // with "." and ".." segments folded.
  if (p.is_relative()) p = fs::path(baseDir) / p;
  return fs::absolute(p).lexically_normal();
}

class Compiler {
 public:
  // Keeps references, not copies, so a Compiler must not outlive the strings it was built from;
  // CompileText keeps it inside one call.
  Compiler(const std::string& file, const std::string& baseDir) : file_(file), baseDir_(baseDir) {}

  std::vector<uint8_t> Compile(const TFormObject& root) {
    std::vector<uint8_t> out;
    TWriter writer(out);
    writer.WriteSignature();
    WriteNode(writer, root);
    return out;
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& problem) const {
    throw ETextFormError(file_, line, problem);
  }

  // Generic record: class name, object name, each property as name plus typed value in text order,
  // a list end, the children, then a second list end.
  void WriteNode(TWriter& writer, const TFormObject& node) {
    const TRegisteredClass* known = TClassRegistry::Find(node.ClassName);
    if (known != nullptr && known->OwnState) {
      WriteLive(writer, node, *known);
      return;
    }
    try {
      writer.WriteStr(node.ClassName);
      writer.WriteStr(node.Name);
    } catch (const EFilerError& e) {
      Fail(node.Line, e.what());
    }
    for (const TFormProperty& p : node.Props) {
      try {
        writer.WriteStr(p.Name);
        writer.WriteTypedValue(p.Value);
      } catch (const EFilerError& e) {
        Fail(p.Line, std::string("property ") + p.Name + ": " + e.what());
      }
    }
    writer.WriteListEnd();
    for (const TFormObject& child : node.Children) WriteNode(writer, child);
    writer.WriteListEnd();
  }

  // A class with its own state: create it, give it the text's properties, fill it, let it write.
  void WriteLive(TWriter& writer, const TFormObject& node, const TRegisteredClass& cls) {
    const std::string what = "object " + node.Name + ": " + node.ClassName;
    if (!node.Children.empty()) Fail(node.Children.front().Line, what + " cannot hold objects");
    // The instance has no owner; the unique_ptr frees it when WriteLive returns or Fail throws.
    std::unique_ptr<TComponent> instance(cls.Create(nullptr));
    try {
      instance->SetName(node.Name);
    } catch (const EComponentError& e) {
      Fail(node.Line, e.what());
    }
    for (const TFormProperty& p : node.Props) {
      // One property at a time through the reader, so a refusal names its own line.
      std::vector<uint8_t> encoded;
      TWriter encoder(encoded);
      try {
        encoder.WriteStr(p.Name);
        encoder.WriteTypedValue(p.Value);
        // The list end makes this a one-entry property list, so ReadProperties stops after it.
        encoder.WriteListEnd();
        TReader reader(encoded);
        reader.ReadProperties(*instance);
      } catch (const EFilerError& e) {
        Fail(p.Line, "property " + p.Name + " of " + node.ClassName + ": " + e.what());
      }
    }
    // Properties are set before Fill, and Fill runs before WriteState, so the record holds both
    // the text's properties and the loaded payload.
    if (auto* store = dynamic_cast<TFileStorage*>(instance.get())) Fill(*store, node);
    instance->WriteState(Begin(writer, *instance));
  }

  static TWriter& Begin(TWriter& writer, TComponent& instance) {
    writer.WriteStr(instance.ClassName());
    writer.WriteStr(instance.Name());
    return writer;
  }

  // What the designer does with a store: load the named file into it.
  void Fill(TFileStorage& store, const TFormObject& node) {
    const TFormProperty* name = FindProp(node, "FileName");
    // Fail always throws, so name is never dereferenced when null.
    if (name == nullptr) Fail(node.Line, "payload store " + node.Name + " names no FileName");
    if (name->Value.kind != TValue::Kind::String || name->Value.Str.empty()) {
      Fail(name->Line, "FileName of " + node.Name + " must be a non-empty string");
    }
    const fs::path path = ResolvePayload(name->Value.Str, baseDir_);
    try {
      store.LoadFromFile(path.string());
    } catch (const plat::EInOutError& e) {
      Fail(name->Line, "cannot read payload file " + path.string() + ": " + e.what());
    }
    // A load that ends with the store still empty is refused like a failed read.
    if (store.Empty()) Fail(name->Line, "cannot read payload file " + path.string() + ": read error");
  }

  const std::string& file_;
  const std::string& baseDir_;
};

}  // namespace

void RegisterKnownClasses() {
  TClassRegistry::Register<TFileStorage>();
}

std::vector<uint8_t> CompileText(std::string_view text, const std::string& file, const std::string& baseDir) {
  const TFormObject root = ParseTextForm(text, file);
  Compiler compiler(file, baseDir);
  return compiler.Compile(root);
}

std::vector<uint8_t> CompileFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ETextFormError(path, 0, "cannot open the file");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ETextFormError(path, 0, "cannot read the file");
  // A bare file name has an empty parent path; "." makes payload names resolve against the current
  // folder.
  fs::path base = fs::path(path).parent_path();
  if (base.empty()) base = ".";
  return CompileText(text, path, base.string());
}

std::string Decompile(std::span<const uint8_t> stream) {
  TReader reader(stream);
  try {
    return PrintTextForm(reader.ReadObjectTree());
  } catch (const EFilerError& e) {
    // reader is declared outside the try so its position at the failure can still be read here.
    throw EFilerError("offset " + std::to_string(reader.Position()) + ": " + e.what());
  }
}

}  // namespace vlq::formc
