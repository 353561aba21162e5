/*
 * Reads and writes a binary form stream: a four-byte signature, then for each object a
 * length-prefixed class name and name, a property list closed by a vaNull marker, a child list
 * closed by another, and possibly class-specific bytes. TReader has two paths. ReadRootComponent
 * and ReadComponent build live registered components, set properties through their type info, and
 * bind fields and handlers through the root's bindings. ReadObjectTree builds a generic
 * TFormObject tree of TValue items instead. TWriter mirrors both paths. State shared across calls
 * includes depth_ (bounds nesting), capture_ and stateStart_ (let a class that reads its own state
 * be walked into a generic node) and prefix_ (dotted names for sub-object properties).
 */
#include "FormStream.h"

#include <cstring>
#include <limits>
#include <memory>

namespace vlq {

namespace {

// Raised for truncated input, mainly through Need.
[[noreturn]] void ReadError() {
  throw EReadError(kSReadError);
}
// Raised when the marker or value found does not fit what the caller expects at that point.
[[noreturn]] void PropValueError() {
  throw EReadError(kSInvalidPropertyValue);
}

// A component name in a class-name slot whose length byte has the top four bits set would be a
// filer-flags prefix (inherited/inline components); this system never writes one.
constexpr uint8_t kPrefixMask = 0xF0;

// Little-endian: bytes 01 00 00 80 give 0x80000001.
uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TValue

TValue TValue::Integer(int32_t v) {
  TValue r;
  r.kind = Kind::Integer;
  r.Int = v;
  return r;
}
TValue TValue::String(std::string v) {
  TValue r;
  r.kind = Kind::String;
  r.Str = std::move(v);
  return r;
}
TValue TValue::Ident(std::string v) {
  TValue r;
  r.kind = Kind::Ident;
  r.Str = std::move(v);
  return r;
}
TValue TValue::Boolean(bool v) {
  TValue r;
  r.kind = Kind::Boolean;
  r.Bool = v;
  return r;
}
TValue TValue::SetOf(std::vector<std::string> names) {
  TValue r;
  r.kind = Kind::Set;
  r.Names = std::move(names);
  return r;
}
TValue TValue::Binary(std::vector<uint8_t> bytes) {
  TValue r;
  r.kind = Kind::Binary;
  r.Bytes = std::move(bytes);
  return r;
}
TValue TValue::List(std::vector<TValue> items) {
  TValue r;
  r.kind = Kind::List;
  r.Items = std::move(items);
  return r;
}

// Compares the kind first, then only the member that kind uses, so values of equal kind and
// payload are equal even if other members differ.
bool TValue::operator==(const TValue& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case Kind::Integer:
      return Int == other.Int;
    case Kind::String:
    case Kind::Ident:
      return Str == other.Str;
    case Kind::Boolean:
      return Bool == other.Bool;
    case Kind::Set:
      return Names == other.Names;
    case Kind::Binary:
      return Bytes == other.Bytes;
    case Kind::List:
      return Items == other.Items;
  }
  // Reached only if kind holds a value outside the listed enumerators.
  return false;
}

// ---------------------------------------------------------------------------------------------
// TReader: primitives

void TReader::Need(size_t count) const {
  // Every read checks here first, so pos_ cannot move past the end of data_ and a short stream
  // raises EReadError.
  if (count > Remaining()) ReadError();
}

void TReader::Enter() {
  // Counts nesting of lists and components, so a hostile or corrupt stream that nests too deeply
  // fails with an error instead of exhausting the stack; each Enter is paired with a Leave on
  // success.
  if (++depth_ > kMaxDepth) throw EReadError(std::string(kSInvalidImage) + ": nested too deeply");
}

void TReader::Read(void* buffer, size_t count) {
  Need(count);
  // A zero-length read copies nothing, so a null buffer is never handed to memcpy.
  if (count != 0) std::memcpy(buffer, data_.data() + pos_, count);
  pos_ += count;
}

uint8_t TReader::ReadByte() {
  Need(1);
  return data_[pos_++];
}

TValueType TReader::ReadValue() {
  return static_cast<TValueType>(ReadByte());
}

// Peeks without advancing, but still throws at the end of data, so loops driven by EndOfList stop
// on truncated input.
TValueType TReader::NextValue() const {
  Need(1);
  return static_cast<TValueType>(data_[pos_]);
}

bool TReader::EndOfList() const {
  return NextValue() == TValueType::vaNull;
}

void TReader::ReadListBegin() {
  if (ReadValue() != TValueType::vaList) PropValueError();
}

void TReader::ReadListEnd() {
  if (ReadValue() != TValueType::vaNull) PropValueError();
}

// Any marker other than vaTrue reads as false and is consumed; ReadPropValue checks the marker
// itself before relying on this.
bool TReader::ReadBoolean() {
  return ReadValue() == TValueType::vaTrue;
}

int32_t TReader::ReadInteger() {
  switch (ReadValue()) {
    case TValueType::vaInt8: {
      // Sign-extends the byte: 0xFF reads as -1.
      return static_cast<int8_t>(ReadByte());
    }
    case TValueType::vaInt16: {
      uint8_t b[2];
      Read(b, 2);
      // Bytes 00 80 combine to 0x8000, which reads as -32768.
      return static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
    }
    case TValueType::vaInt32: {
      uint8_t b[4];
      Read(b, 4);
      return static_cast<int32_t>(LoadLE32(b));
    }
    default:
      PropValueError();
  }
}

std::string TReader::ReadStr() {
  // One length byte, so 0 to 255 characters; a zero length yields the empty string that set lists
  // use as their terminator.
  const size_t len = ReadByte();
  Need(len);
  std::string s(reinterpret_cast<const char*>(data_.data() + pos_), len);
  pos_ += len;
  return s;
}

std::string TReader::ReadString() {
  switch (ReadValue()) {
    case TValueType::vaString:
      return ReadStr();
    case TValueType::vaLString: {
      uint8_t b[4];
      Read(b, 4);
      const size_t len = LoadLE32(b);
      Need(len);  // before allocating: a corrupt length is an error, not a 4 GB string
      std::string s(reinterpret_cast<const char*>(data_.data() + pos_), len);
      pos_ += len;
      return s;
    }
    default:
      PropValueError();
  }
}

// vaFalse and vaTrue carry no text, so their identifier spelling is produced here.
std::string TReader::ReadIdent() {
  switch (ReadValue()) {
    case TValueType::vaIdent:
      return ReadStr();
    case TValueType::vaFalse:
      return "False";
    case TValueType::vaTrue:
      return "True";
    default:
      PropValueError();
  }
}

// Dispatches on the peeked marker; each case consumes the marker itself, either directly or
// through ReadInteger, ReadString or ReadBoolean.
TValue TReader::ReadTypedValue() {
  switch (NextValue()) {
    case TValueType::vaList: {
      // Lists recurse through ReadTypedValue, so Enter bounds their depth as well.
      Enter();
      ReadValue();
      std::vector<TValue> items;
      while (!EndOfList()) items.push_back(ReadTypedValue());
      ReadListEnd();
      Leave();
      return TValue::List(std::move(items));
    }
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
      return TValue::Integer(ReadInteger());
    case TValueType::vaString:
    case TValueType::vaLString:
      return TValue::String(ReadString());
    case TValueType::vaIdent:
      ReadValue();
      return TValue::Ident(ReadStr());
    case TValueType::vaFalse:
    case TValueType::vaTrue:
      return TValue::Boolean(ReadBoolean());
    case TValueType::vaBinary: {
      ReadValue();
      uint8_t b[4];
      Read(b, 4);
      const size_t len = LoadLE32(b);
      // Checked before the vector is built, so a corrupt length fails instead of allocating.
      Need(len);
      std::vector<uint8_t> bytes(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                 data_.begin() + static_cast<std::ptrdiff_t>(pos_ + len));
      pos_ += len;
      return TValue::Binary(std::move(bytes));
    }
    case TValueType::vaSet: {
      ReadValue();
      std::vector<std::string> names;
      // Names are read until an empty one, so a set element can never be empty.
      for (std::string name = ReadStr(); !name.empty(); name = ReadStr()) names.push_back(std::move(name));
      return TValue::SetOf(std::move(names));
    }
    default:
      PropValueError();
  }
}

void TReader::ReadSignature() {
  // The length test comes first so memcmp never reads past the end of data_.
  if (Remaining() < 4 || std::memcmp(data_.data() + pos_, kFormSignature, 4) != 0) {
    throw EReadError(std::string(kSInvalidImage) + ": not a form stream (TPF0 signature missing)");
  }
  pos_ += 4;
}

// ---------------------------------------------------------------------------------------------
// TReader: live components

TComponent* TReader::ReadRootComponent(TComponent* root) {
  ReadSignature();
  // A vaNull here means no root object. A prefix-flagged length byte is rejected before any name
  // is read.
  if ((NextValue() == TValueType::vaNull) ||
      (static_cast<uint8_t>(NextValue()) & kPrefixMask) == kPrefixMask) {
    throw EReadError(kSInvalidImage);
  }
  const std::string className = ReadStr();
  const std::string name = ReadStr();
  // created owns a root made here until the read succeeds. If ReadState or any Loaded throws, the
  // root is deleted. A root passed in by the caller is never owned.
  std::unique_ptr<TComponent> created;
  if (root == nullptr) {
    created.reset(TClassRegistry::Create(className, nullptr));
    root = created.get();
  }
  root_ = root;
  // Only components read in this call get Loaded.
  loaded_.clear();
  root->SetName(name);
  Enter();
  root->ReadState(*this);
  Leave();
  // A component joins loaded_ after its own ReadState returns, so nested children precede their
  // parents, and the root is notified last.
  for (TComponent* c : loaded_) c->Loaded();
  root->Loaded();
  created.release();
  return root;
}

TComponent* TReader::ReadComponent(TComponent* parent) {
  if ((static_cast<uint8_t>(NextValue()) & kPrefixMask) == kPrefixMask) throw EReadError(kSInvalidImage);
  Enter();
  const std::string className = ReadStr();
  const std::string name = ReadStr();
  TComponent* c = TClassRegistry::Create(className, root_);
  // Without a root or bindings, fields and handlers cannot be resolved; fields are then left
  // unbound.
  const TBindings* bindings = root_ != nullptr ? root_->Bindings() : nullptr;
  try {
    c->SetName(name);
    // A false return means the named field cannot hold this class. On any failure in this block
    // the field is reset to null and the component deleted before rethrowing, so no field is left
    // pointing at freed memory.
    if (bindings != nullptr && !bindings->BindField(name, c)) {
      throw EReadError("Field " + name + " does not fit class " + className);
    }
    c->SetParentComponent(parent);
    c->ReadState(*this);
  } catch (...) {
    if (bindings != nullptr) bindings->BindField(name, nullptr);
    delete c;
    throw;
  }
  // Recorded only after ReadState succeeded, so Loaded never reaches a half-read component.
  loaded_.push_back(c);
  Leave();
  return c;
}

void TReader::ReadProperties(TPersistent& instance) {
  // While ReadObject walks an OwnState class, the class's own call lands here, and its properties
  // go into the capture node as generic values instead of being set.
  if (capture_ != nullptr) {
    ReadGenericProperties(*capture_);
    return;
  }
  while (!EndOfList()) ReadProperty(instance);
  ReadListEnd();
}

void TReader::ReadChildren(TComponent& parent) {
  // Same capture as in ReadProperties: children become generic nodes of the captured object.
  if (capture_ != nullptr) {
    ReadGenericChildren(*capture_);
    // What the class reads from here on is its own state.
    stateStart_ = pos_;
    // Cleared so that property or child reads the class makes later, as part of its own state, are
    // not captured again.
    capture_ = nullptr;
    return;
  }
  while (!EndOfList()) ReadComponent(&parent);
  ReadListEnd();
}

void TReader::ReadProperty(TPersistent& instance) {
  const std::string path = ReadStr();
  // "Font.Style": walk the sub-objects, then set the last name on the object reached.
  TPersistent* target = &instance;
  std::string_view rest = path;
  // For "Font.Style", the first dot is at 4. "Font" must be an Object property, target becomes the
  // font object, and rest ends as "Style".
  for (size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
    const TPropInfo* sub = target->ClassInfo().FindProp(rest.substr(0, dot));
    if (sub == nullptr || sub->Kind != TPropKind::Object) throw EReadError("Invalid property path " + path);
    target = sub->GetObject(*target);
    if (target == nullptr) throw EReadError("Invalid property path " + path);
    rest.remove_prefix(dot + 1);
  }
  if (const TPropInfo* prop = target->ClassInfo().FindProp(rest)) {
    if (!prop->Writable()) throw EReadError("Property " + path + " is read-only");
    ReadPropValue(*target, *prop);
    return;
  }
  // Not a published property, so the name is offered to DefineProperties. The matching
  // DefineProperty call reads the data; if none matches, the name is unknown.
  defining_ = rest;
  definedFound_ = false;
  target->DefineProperties(*this);
  defining_ = {};
  if (!definedFound_) throw EReadError("Property " + path + " does not exist");
}

void TReader::DefineProperty(std::string_view name, const std::function<void(TReader&)>& read,
                             const std::function<void(TWriter&)>& write, bool hasData) {
  // Only the first matching name is read. Clearing defining_ before read makes any later
  // DefineProperty calls in the same pass return at once.
  if (definedFound_ || defining_.empty() || !SameText(name, defining_)) return;
  definedFound_ = true;
  defining_ = {};
  read(*this);
}

void TReader::ReadPropValue(TPersistent& instance, const TPropInfo& prop) {
  switch (prop.Kind) {
    case TPropKind::Integer: {
      // An identifier is accepted only when an ident map exists; an identifier missing from the
      // map is an error rather than a fallback to integers.
      if (prop.Idents != nullptr && NextValue() == TValueType::vaIdent) {
        const std::string ident = ReadIdent();
        for (const TIdentMapEntry& e : *prop.Idents) {
          if (SameText(e.Name, ident)) {
            prop.SetOrd(instance, e.Value);
            return;
          }
        }
        PropValueError();
      }
      prop.SetOrd(instance, ReadInteger());
      return;
    }
    case TPropKind::Boolean: {
      const TValueType t = ReadValue();
      // Unlike ReadBoolean, any marker other than vaTrue or vaFalse is rejected.
      if (t != TValueType::vaTrue && t != TValueType::vaFalse) PropValueError();
      prop.SetOrd(instance, t == TValueType::vaTrue ? 1 : 0);
      return;
    }
    case TPropKind::Enum: {
      if (ReadValue() != TValueType::vaIdent) PropValueError();
      const std::string ident = ReadStr();
      // The ordinal is the index of the matching name: with names {a, b, c}, identifier "b" sets
      // 1.
      for (size_t i = 0; i < prop.ElementNames.size(); ++i) {
        if (SameText(prop.ElementNames[i], ident)) {
          prop.SetOrd(instance, static_cast<int32_t>(i));
          return;
        }
      }
      PropValueError();
    }
    case TPropKind::Set: {
      if (ReadValue() != TValueType::vaSet) PropValueError();
      uint32_t mask = 0;
      for (std::string name = ReadStr(); !name.empty(); name = ReadStr()) {
        size_t i = 0;
        while (i < prop.ElementNames.size() && i < 32 && !SameText(prop.ElementNames[i], name)) ++i;
        if (i == prop.ElementNames.size() || i == 32) PropValueError();
        // With names {x, y, z}, reading "x", "z", "" gives mask 0b101 = 5.
        mask |= 1u << i;
      }
      prop.SetOrd(instance, static_cast<int32_t>(mask));
      return;
    }
    case TPropKind::String: {
      // Peeked, so a wrong marker is reported before anything is consumed.
      const TValueType t = NextValue();
      if (t != TValueType::vaString && t != TValueType::vaLString) PropValueError();
      prop.SetStr(instance, ReadString());
      return;
    }
    case TPropKind::Object:
      // Object properties are reached only as path segments in ReadProperty, never assigned a
      // value. The error does not return, so the next case is not entered.
      PropValueError();
    case TPropKind::Event: {
      if (NextValue() != TValueType::vaIdent) PropValueError();
      // The handler is found by name in the root's bindings. The name is then stored on the
      // component, so TWriter can write the same identifier back.
      const std::string handler = ReadIdent();
      const TBindings* bindings = root_ != nullptr ? root_->Bindings() : nullptr;
      const std::any* fn = bindings != nullptr ? bindings->FindHandler(handler) : nullptr;
      if (fn == nullptr) throw EReadError("Handler " + handler + " for " + prop.Name + " not found");
      if (!prop.SetEvent(instance, *fn)) PropValueError();
      if (auto* component = dynamic_cast<TComponent*>(&instance))
        component->SetEventHandlerName(prop.Name, handler);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TReader: trees

TFormObject TReader::ReadObjectTree() {
  ReadSignature();
  return ReadObject();
}

TFormObject TReader::ReadObject() {
  // Same prefix check as ReadComponent. Here the class name must also be non-empty, because the
  // tree is built without the registry having to know the class.
  if ((static_cast<uint8_t>(NextValue()) & kPrefixMask) == kPrefixMask) throw EReadError(kSInvalidImage);
  Enter();
  TFormObject node;
  node.ClassName = ReadStr();
  if (node.ClassName.empty()) throw EReadError(kSInvalidImage);
  node.Name = ReadStr();
  const TRegisteredClass* known = TClassRegistry::Find(node.ClassName);
  // Classes flagged OwnState read part of their stream themselves. The instance exists only to
  // drive ReadState, and is destroyed on return or throw.
  if (known != nullptr && known->OwnState) {
    // Let the class walk its own stream; its properties and children land in node (see
    // ReadProperties / ReadChildren), and the bytes it reads after them are its own state.
    std::unique_ptr<TComponent> instance(known->Create(nullptr));
    // Saved and restored so an OwnState object nested among the children of another still captures
    // into its own node.
    TFormObject* const savedCapture = capture_;
    const size_t savedStart = stateStart_;
    capture_ = &node;
    // Stays at this sentinel unless ReadChildren ran, so a class that never reaches ReadChildren
    // fails the check below.
    stateStart_ = std::numeric_limits<size_t>::max();
    instance->ReadState(*this);
    if (stateStart_ > pos_) throw EReadError(kSInvalidImage);
    // The bytes between the end of the child list and the current position are kept raw;
    // WriteObject appends them unchanged, so the node round-trips.
    node.OwnState.assign(data_.begin() + static_cast<std::ptrdiff_t>(stateStart_),
                         data_.begin() + static_cast<std::ptrdiff_t>(pos_));
    capture_ = savedCapture;
    stateStart_ = savedStart;
  } else {
    // Unknown classes and classes without their own state are read purely by markers.
    ReadGenericProperties(node);
    ReadGenericChildren(node);
  }
  Leave();
  return node;
}

void TReader::ReadGenericProperties(TFormObject& node) {
  while (!EndOfList()) {
    TFormProperty p;
    p.Name = ReadStr();
    p.Value = ReadTypedValue();
    node.Props.push_back(std::move(p));
  }
  ReadListEnd();
}

void TReader::ReadGenericChildren(TFormObject& node) {
  while (!EndOfList()) node.Children.push_back(ReadObject());
  ReadListEnd();
}

// ---------------------------------------------------------------------------------------------
// TWriter

void TWriter::Write(const void* buffer, size_t count) {
  // Appends to the caller's vector; a zero count leaves it untouched and never calls memcpy.
  if (count == 0) return;
  const size_t at = out_.size();
  out_.resize(at + count);
  std::memcpy(out_.data() + at, buffer, count);
}

void TWriter::WriteInteger(int32_t value) {
  // Uses the smallest encoding: 100 becomes vaInt8 64, 300 becomes vaInt16 2C 01, and 70000 needs
  // vaInt32.
  if (value >= -128 && value <= 127) {
    WriteValue(TValueType::vaInt8);
    WriteByte(static_cast<uint8_t>(value));
  } else if (value >= -32768 && value <= 32767) {
    WriteValue(TValueType::vaInt16);
    const auto v = static_cast<uint16_t>(value);
    WriteByte(static_cast<uint8_t>(v));
    WriteByte(static_cast<uint8_t>(v >> 8));
  } else {
    WriteValue(TValueType::vaInt32);
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) WriteByte(static_cast<uint8_t>(v >> shift));
  }
}

void TWriter::WriteStr(std::string_view s) {
  // The length must fit the single length byte ReadStr expects. The message quotes only the first
  // 40 characters.
  if (s.size() > 255)
    throw EFilerError("Name too long for a form stream: " + std::string(s.substr(0, 40)) + "...");
  WriteByte(static_cast<uint8_t>(s.size()));
  Write(s.data(), s.size());
}

void TWriter::WriteString(std::string_view value) {
  // Up to 255 characters fit vaString. Longer strings use vaLString with a four-byte little-endian
  // length, capped at int32 max.
  if (value.size() <= 255) {
    WriteValue(TValueType::vaString);
    WriteStr(value);
    return;
  }
  if (value.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw EFilerError("String too long for a form stream");
  }
  WriteValue(TValueType::vaLString);
  const auto len = static_cast<uint32_t>(value.size());
  for (int shift = 0; shift < 32; shift += 8) WriteByte(static_cast<uint8_t>(len >> shift));
  Write(value.data(), value.size());
}

void TWriter::WriteIdent(std::string_view ident) {
  WriteValue(TValueType::vaIdent);
  WriteStr(ident);
}

void TWriter::WriteTypedValue(const TValue& value) {
  switch (value.kind) {
    case TValue::Kind::Integer:
      WriteInteger(value.Int);
      return;
    case TValue::Kind::String:
      WriteString(value.Str);
      return;
    case TValue::Kind::Ident:
      WriteIdent(value.Str);
      return;
    case TValue::Kind::Boolean:
      WriteBoolean(value.Bool);
      return;
    case TValue::Kind::Set:
      // Names are followed by an empty terminator. An empty element name would end the set early
      // on reading, so it is refused.
      WriteValue(TValueType::vaSet);
      for (const std::string& n : value.Names) {
        if (n.empty()) throw EFilerError("Empty set element name");
        WriteStr(n);
      }
      WriteStr("");
      return;
    case TValue::Kind::Binary: {
      if (value.Bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw EFilerError("Binary value too long for a form stream");
      }
      WriteValue(TValueType::vaBinary);
      const auto len = static_cast<uint32_t>(value.Bytes.size());
      for (int shift = 0; shift < 32; shift += 8) WriteByte(static_cast<uint8_t>(len >> shift));
      Write(value.Bytes.data(), value.Bytes.size());
      return;
    }
    case TValue::Kind::List:
      WriteListBegin();
      for (const TValue& item : value.Items) WriteTypedValue(item);
      WriteListEnd();
      return;
  }
}

void TWriter::WriteRootComponent(TComponent& root) {
  // Kept for WriteChildren, which passes it to GetChildren.
  root_ = &root;
  WriteSignature();
  WriteComponent(root);
}

void TWriter::WriteComponent(TComponent& component) {
  WriteStr(component.ClassName());
  WriteStr(component.Name());
  component.WriteState(*this);
}

void TWriter::WriteProperties(TPersistent& instance) {
  // Published properties come first, then defined properties, matching the lookup order in
  // ReadProperty.
  for (const TPropInfo* prop : instance.ClassInfo().AllProps()) WriteProp(instance, *prop);
  instance.DefineProperties(*this);
}

void TWriter::WriteProp(TPersistent& instance, const TPropInfo& prop) {
  if (!prop.Writable()) return;
  switch (prop.Kind) {
    case TPropKind::Integer:
    case TPropKind::Boolean:
    case TPropKind::Enum:
    case TPropKind::Set: {
      const int32_t v = prop.GetOrd(instance);
      // A value equal to its Default is skipped, so on reading the property keeps whatever value
      // it already has.
      if (prop.Default && *prop.Default == v) return;
      // prefix_ is non-empty only inside a sub-object, which yields names like "Font.Style".
      WriteStr(prefix_ + prop.Name);
      if (prop.Kind == TPropKind::Boolean) {
        WriteBoolean(v != 0);
      } else if (prop.Kind == TPropKind::Enum) {
        if (v < 0 || static_cast<size_t>(v) >= prop.ElementNames.size()) {
          throw EFilerError("Value " + std::to_string(v) + " of " + prop.Name + " has no name");
        }
        WriteIdent(prop.ElementNames[static_cast<size_t>(v)]);
      } else if (prop.Kind == TPropKind::Set) {
        WriteValue(TValueType::vaSet);
        // The reverse of reading: mask 5 with names {x, y, z} writes "x", "z", "". Bits at or
        // above 32, or beyond the name count, are dropped.
        for (size_t i = 0; i < prop.ElementNames.size() && i < 32; ++i) {
          if ((static_cast<uint32_t>(v) >> i) & 1u) WriteStr(prop.ElementNames[i]);
        }
        WriteStr("");
      } else {
        // A value found in the ident map is written as its identifier; other values fall through
        // to a plain integer.
        if (prop.Idents != nullptr) {
          for (const TIdentMapEntry& e : *prop.Idents) {
            if (e.Value == v) {
              WriteIdent(e.Name);
              return;
            }
          }
        }
        WriteInteger(v);
      }
      return;
    }
    case TPropKind::String: {
      const std::string s = prop.GetStr(instance);
      // Empty strings are omitted unless the property asks to be stored even when empty.
      if (s.empty() && !prop.StoredWhenEmpty) return;
      WriteStr(prefix_ + prop.Name);
      WriteString(s);
      return;
    }
    case TPropKind::Object: {
      TPersistent* sub = prop.GetObject(instance);
      if (sub == nullptr) return;
      // Restored after the recursion, so sibling properties after a sub-object get the outer
      // prefix back.
      const std::string saved = prefix_;
      prefix_ += prop.Name + ".";
      WriteProperties(*sub);
      prefix_ = saved;
      return;
    }
    case TPropKind::Event: {
      const auto* component = dynamic_cast<const TComponent*>(&instance);
      const std::string* handler = component != nullptr ? component->EventHandlerName(prop.Name) : nullptr;
      // Only events whose handler name was recorded, as ReadPropValue does when loading, are
      // written.
      if (handler == nullptr) return;
      WriteStr(prefix_ + prop.Name);
      WriteIdent(*handler);
      return;
    }
  }
}

void TWriter::DefineProperty(std::string_view name, const std::function<void(TReader&)>& read,
                             const std::function<void(TWriter&)>& write, bool hasData) {
  // Without data, neither the name nor a value is written, so the reader never sees the property.
  if (!hasData) return;
  WriteStr(prefix_ + std::string(name));
  write(*this);
}

void TWriter::WriteChildren(TComponent& component) {
  // Each child is written in full, name and state, as GetChildren reports it; the list end follows
  // the last child.
  component.GetChildren([this](TComponent* child) { WriteComponent(*child); }, root_);
  WriteListEnd();
}

void TWriter::WriteObjectTree(const TFormObject& root) {
  WriteSignature();
  WriteObject(root);
}

// Mirrors ReadObject's layout: the name, properties as typed values, vaNull, children, vaNull,
// then any raw OwnState bytes.
void TWriter::WriteObject(const TFormObject& node) {
  WriteStr(node.ClassName);
  WriteStr(node.Name);
  for (const TFormProperty& p : node.Props) {
    WriteStr(p.Name);
    WriteTypedValue(p.Value);
  }
  WriteListEnd();
  for (const TFormObject& child : node.Children) WriteObject(child);
  WriteListEnd();
  Write(node.OwnState.data(), node.OwnState.size());
}

TFormObject ReadFormTree(std::span<const uint8_t> stream) {
  // The reader only views the span, so the stream's memory must outlive this call.
  TReader reader(stream);
  return reader.ReadObjectTree();
}

std::vector<uint8_t> WriteFormTree(const TFormObject& root) {
  // The writer appends into out, which starts empty and is returned whole.
  std::vector<uint8_t> out;
  TWriter writer(out);
  writer.WriteObjectTree(root);
  return out;
}

}  // namespace vlq
