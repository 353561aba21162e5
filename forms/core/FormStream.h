// The binary form stream: reader and writer.
//
// Layout (all integers little-endian):
//   stream    = "TPF0" component
//   component = shortstr(class name) shortstr(name) property* 0x00 component* 0x00 [own state]
//   property  = shortstr(name, dotted for sub-objects: "Font.Style") value
//   shortstr  = one length byte, then that many bytes
//   value     = tag byte, then by tag:
//     0x01 list      values until a 0x00 byte        0x08 False, 0x09 True (nothing follows)
//     0x02 int8      1 byte, signed                  0x0A binary   int32 length, raw bytes
//     0x03 int16     2 bytes, signed                 0x0B set      shortstr names until an empty one
//     0x04 int32     4 bytes, signed                 0x0C string   int32 length, bytes
//     0x06 string    shortstr                        0x07 ident    shortstr
// "Own state" is whatever a component class appends after its second end-of-list byte (the payload
// store's record). Only the class knows its length, so a stream holding one can be walked only with
// that class registered.
//
// The reader works on a bounded byte span: every length is checked against the bytes that remain
// before anything is allocated, so a corrupt length is "Stream read error", never a huge allocation.
// Nesting of components and lists is bounded too (kMaxDepth), so hostile input cannot exhaust the stack.
//
// Two ways to read:
//  - into live components (ReadRootComponent): classes come from TClassRegistry, properties are set
//    through the published tables, events and fields are bound through the root's TBindings;
//  - into a TFormObject tree (ReadObjectTree): names and typed values as they stand, no class
//    knowledge except for classes with their own state, whose own ReadState walks the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"

namespace vlq {

enum class TValueType : uint8_t {
  vaNull = 0,  // end of a list
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
};

inline constexpr char kFormSignature[4] = {'T', 'P', 'F', '0'};
inline constexpr int kMaxDepth = 64;

// A property value as the stream and the text form carry it, independent of any class.
struct TValue {
  enum class Kind { Integer, String, Ident, Boolean, Set, Binary, List };
  Kind kind = Kind::Integer;
  int32_t Int = 0;                 // Integer
  bool Bool = false;               // Boolean
  std::string Str;                 // String, Ident
  std::vector<std::string> Names;  // Set
  std::vector<uint8_t> Bytes;      // Binary
  std::vector<TValue> Items;       // List

  static TValue Integer(int32_t v);
  static TValue String(std::string v);
  static TValue Ident(std::string v);
  static TValue Boolean(bool v);
  static TValue SetOf(std::vector<std::string> names);
  static TValue Binary(std::vector<uint8_t> bytes);
  static TValue List(std::vector<TValue> items);
  bool operator==(const TValue& other) const;
};

struct TFormProperty {
  std::string Name;
  TValue Value;
  int Line = 0;  // line in the text form, 0 when read from a binary stream
};

// A component as it stands in a stream, without its class.
struct TFormObject {
  std::string ClassName;
  std::string Name;
  std::vector<TFormProperty> Props;
  std::vector<TFormObject> Children;
  std::vector<uint8_t> OwnState;  // bytes after the second end-of-list byte (see above)
  int Line = 0;                   // line of "object" in the text form
};

// Base of reader and writer: the DefineProperties protocol and the root being streamed.
class TFiler {
 public:
  virtual ~TFiler() = default;
  // A property that is not published: the reader calls read when the stream holds it, the writer
  // writes it (name, then whatever write writes) when hasData is true.
  virtual void DefineProperty(std::string_view name, const std::function<void(TReader&)>& read,
                              const std::function<void(TWriter&)>& write, bool hasData) = 0;
  TComponent* Root() const { return root_; }

 protected:
  TComponent* root_ = nullptr;
};

class TReader : public TFiler {
 public:
  explicit TReader(std::span<const uint8_t> data) : data_(data) {}

  size_t Position() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }

  // --- Primitives. Each throws EReadError("Stream read error") when the stream ends early. ---
  // Exactly count raw bytes.
  void Read(void* buffer, size_t count);
  uint8_t ReadByte();
  // Consumes a value tag.
  TValueType ReadValue();
  // The next value tag, not consumed.
  TValueType NextValue() const;
  // True when the next byte ends a list (not consumed).
  bool EndOfList() const;
  void ReadListBegin();  // requires vaList, else "Invalid property value"
  void ReadListEnd();    // requires the end-of-list byte, else "Invalid property value"
  // True only for the tag vaTrue; any other tag is consumed and reads False.
  bool ReadBoolean();
  // Tags vaInt8/16/32, sign-extended; another tag is "Invalid property value".
  int32_t ReadInteger();
  // vaString or vaLString.
  std::string ReadString();
  // vaIdent (also vaFalse/vaTrue as "False"/"True").
  std::string ReadIdent();
  // A bare short string (length byte and characters), as class, component and property names.
  std::string ReadStr();
  // Any value, by its tag.
  TValue ReadTypedValue();
  // Checks "TPF0"; anything else is EReadError("Invalid stream format: ...").
  void ReadSignature();

  // --- Live components ---
  // Reads a whole stream into root (a form reading its own resource: its properties are set, its
  // children created with root as owner; the stream's root class name is not checked against it);
  // or, when root is null, creates the root by class name. Calls Loaded() on every component read,
  // root last. Returns the root.
  TComponent* ReadRootComponent(TComponent* root);
  // Reads one component (class, name, state) under parent, owned by the root.
  TComponent* ReadComponent(TComponent* parent);
  // Properties of instance until the end-of-list byte, which it consumes.
  void ReadProperties(TPersistent& instance);
  // Child components of parent until the end-of-list byte, which it consumes.
  void ReadChildren(TComponent& parent);

  // --- Without class knowledge ---
  // Reads "TPF0" and the root component as a tree.
  TFormObject ReadObjectTree();

  void DefineProperty(std::string_view name, const std::function<void(TReader&)>& read,
                      const std::function<void(TWriter&)>& write, bool hasData) override;

 private:
  void Need(size_t count) const;
  void ReadProperty(TPersistent& instance);
  void ReadPropValue(TPersistent& instance, const TPropInfo& prop);
  TFormObject ReadObject();
  void ReadGenericProperties(TFormObject& node);
  void ReadGenericChildren(TFormObject& node);
  void Enter();
  void Leave() { --depth_; }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::vector<TComponent*> loaded_;
  // While a class with its own state reads itself into a tree, its properties and children go
  // here instead of into the instance, and stateStart_ marks where its own state begins.
  TFormObject* capture_ = nullptr;
  size_t stateStart_ = 0;
  // DefineProperties search in progress: the name looked for and whether it was found.
  std::string_view defining_;
  bool definedFound_ = false;
};

class TWriter : public TFiler {
 public:
  explicit TWriter(std::vector<uint8_t>& out) : out_(out) {}

  void Write(const void* buffer, size_t count);
  void WriteByte(uint8_t b) { out_.push_back(b); }
  void WriteValue(TValueType type) { WriteByte(static_cast<uint8_t>(type)); }
  void WriteListBegin() { WriteValue(TValueType::vaList); }
  void WriteListEnd() { WriteValue(TValueType::vaNull); }
  void WriteBoolean(bool value) { WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse); }
  // The smallest of int8, int16 and int32 that holds value.
  void WriteInteger(int32_t value);
  // vaString up to 255 bytes, vaLString beyond.
  void WriteString(std::string_view value);
  void WriteIdent(std::string_view ident);
  // A bare short string; longer than 255 bytes throws EFilerError.
  void WriteStr(std::string_view s);
  void WriteTypedValue(const TValue& value);
  void WriteSignature() { Write(kFormSignature, 4); }

  // "TPF0" and the root with everything it streams.
  void WriteRootComponent(TComponent& root);
  // Class name, name, then the component's WriteState.
  void WriteComponent(TComponent& component);
  // Published properties that differ from their defaults (a sub-object's as "Name.Sub"), the
  // handlers bound to events, then whatever DefineProperties adds. No end-of-list byte.
  void WriteProperties(TPersistent& instance);
  // Every child that GetChildren gives, then the end-of-list byte.
  void WriteChildren(TComponent& component);
  // "TPF0" and a tree as it stands.
  void WriteObjectTree(const TFormObject& root);

  void DefineProperty(std::string_view name, const std::function<void(TReader&)>& read,
                      const std::function<void(TWriter&)>& write, bool hasData) override;

 private:
  void WriteObject(const TFormObject& node);
  void WriteProp(TPersistent& instance, const TPropInfo& prop);

  std::vector<uint8_t>& out_;
  std::string prefix_;  // "Font." while writing a sub-object's properties
};

// Convenience: a whole stream into a tree / a tree into a whole stream.
TFormObject ReadFormTree(std::span<const uint8_t> stream);
std::vector<uint8_t> WriteFormTree(const TFormObject& root);

}  // namespace vlq
