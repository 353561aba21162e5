// The component model: objects that a form stream can create by class name and fill by property name.
//
// Three pieces work together:
//  - TClassInfo: one static table per class with its name, its parent class's table and its published
//    properties. A class builds it once with TPublisher (typed getter/setter pairs) and returns it from
//    StaticClassInfo(); the VLQ_PUBLISHED macro declares the two functions that expose it. Lookups walk
//    from the class to its ancestors, so a class inherits its parent's properties and may shadow one by
//    publishing the same name again.
//  - TClassRegistry: class name -> factory, so the form-stream reader can create "TFileStorage" from its
//    name. Registration is explicit (TClassRegistry::Register<T>()), at start-up, before any reading.
//  - TComponent: name, owner, owned components (freed with the owner), Tag, the design position of a
//    non-visual component, the names of the handlers bound to its events, and the virtual hooks through
//    which the stream reads and writes its state (ReadState / WriteState, DefineProperties).
//
// Events are std::function members. A form binds them by handler name through its TBindings table
// (handler name -> std::function, usually made from a member function), which also binds the form's
// component fields by component name.
//
// Example: a class with two properties and an event.
//
//   class TTicker : public TComponent {
//     VLQ_PUBLISHED(TTicker)
//    public:
//     explicit TTicker(TComponent* owner) : TComponent(owner) {}
//     int32_t Interval() const { return interval_; }
//     void SetInterval(int32_t v) { interval_ = v; }
//     bool Enabled() const { return enabled_; }
//     void SetEnabled(bool v) { enabled_ = v; }
//     TNotifyEvent OnTimer;
//    private:
//     int32_t interval_ = 1000;
//     bool enabled_ = true;
//   };
//
//   const TClassInfo& TTicker::StaticClassInfo() {
//     static const TClassInfo info = TPublisher<TTicker>("TTicker", &TComponent::StaticClassInfo())
//         .Bool("Enabled", &TTicker::Enabled, &TTicker::SetEnabled).Default(true)
//         .Int("Interval", &TTicker::Interval, &TTicker::SetInterval).Default(1000)
//         .Event("OnTimer", &TTicker::OnTimer)
//         .Build();
//     return info;
//   }
//   ... at start-up: TClassRegistry::Register<TTicker>();
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vlq {

class TObject;
class TPersistent;
class TComponent;
class TFiler;
class TReader;
class TWriter;
struct TClassInfo;

// ---------------------------------------------------------------------------------------------
// Errors of the component model and the form stream.

// Base of the stream errors.
class EFilerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Reading a form stream failed: "Stream read error", "Invalid property value", "Invalid stream format".
class EReadError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
// A stream names a class that is not registered: "Class TFoo not found".
class EClassNotFound : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
// Naming and ownership errors of components (invalid or duplicate names).
class EComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// An assignment between incompatible persistent objects.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reader's fixed texts.
inline constexpr const char* kSReadError = "Stream read error";
inline constexpr const char* kSInvalidPropertyValue = "Invalid property value";
inline constexpr const char* kSInvalidImage = "Invalid stream format";

// ---------------------------------------------------------------------------------------------
// Events

using TNotifyEvent = std::function<void(TObject* Sender)>;

// ---------------------------------------------------------------------------------------------
// Published properties

enum class TPropKind {
  Integer,  // int32; may also be written as an identifier from an ident table (colours)
  String,   // 8-bit text
  Boolean,
  Enum,    // ordinal written as the identifier of its element name
  Set,     // bit mask (bit i = element i) written as a set of element names
  Object,  // a sub-object (TPersistent) whose own properties are written as Name.Sub
  Event,   // a std::function bound by handler name, written as the handler's identifier
};

// Identifier <-> integer pairs for Integer properties that have symbolic values (clBtnFace).
struct TIdentMapEntry {
  int32_t Value;
  const char* Name;
};
using TIdentTable = std::vector<TIdentMapEntry>;

struct TPropInfo {
  std::string Name;
  TPropKind Kind = TPropKind::Integer;
  std::vector<std::string> ElementNames;  // Enum and Set
  const TIdentTable* Idents = nullptr;    // Integer only; may be null
  // Integer, Boolean, Enum and Set values are carried as int32 (Boolean 0/1, Set as its mask).
  std::optional<int32_t> Default = 0;  // written only when different; nullopt: always written
  bool StoredWhenEmpty = false;        // String: written even when empty

  std::function<int32_t(const TObject&)> GetOrd;
  std::function<void(TObject&, int32_t)> SetOrd;  // empty: read-only, never streamed
  std::function<std::string(const TObject&)> GetStr;
  std::function<void(TObject&, const std::string&)> SetStr;
  std::function<TPersistent*(TObject&)> GetObject;
  // Assigns a handler (an std::any holding the event's exact std::function type, or an empty
  // std::any to clear); false when the handler's type does not fit the event.
  std::function<bool(TObject&, const std::any&)> SetEvent;

  bool Writable() const { return Kind == TPropKind::Object || Kind == TPropKind::Event || SetOrd || SetStr; }
};

struct TClassInfo {
  std::string Name;
  const TClassInfo* Parent = nullptr;
  std::vector<TPropInfo> Props;  // this class's own, in publishing order

  // The property of this class or of the nearest ancestor that publishes the name
  // (case-insensitive, as the stream's names are); nullptr when none does.
  const TPropInfo* FindProp(std::string_view name) const;
  // Every property in streaming order: ancestors' first, a shadowed ancestor entry left out.
  std::vector<const TPropInfo*> AllProps() const;
  bool InheritsFrom(const TClassInfo& other) const;
};

// Case-insensitive ASCII comparison, the rule for class, component and property names.
bool SameText(std::string_view a, std::string_view b);

// Builds a TClassInfo with typed accessors. Getters are member functions (or callables taking
// const T&); setters are member functions (or callables taking T&, value), or nullptr for a
// read-only property. Each property call may be followed by Default/NoDefault/Idents/StoredWhenEmpty,
// which apply to the property just added.
template <class T>
class TPublisher {
 public:
  TPublisher(std::string className, const TClassInfo* parent) {
    info_.Name = std::move(className);
    info_.Parent = parent;
  }

  template <class G, class S>
  TPublisher& Int(std::string name, G get, S set) {
    return Ordinal(std::move(name), TPropKind::Integer, {}, get, set);
  }
  template <class G, class S>
  TPublisher& Bool(std::string name, G get, S set) {
    return Ordinal(std::move(name), TPropKind::Boolean, {}, get, set);
  }
  // An enumeration: the getter returns an enum (or integer) whose ordinal indexes names.
  template <class G, class S>
  TPublisher& Enum(std::string name, std::vector<std::string> names, G get, S set) {
    return Ordinal(std::move(name), TPropKind::Enum, std::move(names), get, set);
  }
  // A set: the getter returns an unsigned mask, bit i standing for names[i].
  template <class G, class S>
  TPublisher& Set(std::string name, std::vector<std::string> names, G get, S set) {
    return Ordinal(std::move(name), TPropKind::Set, std::move(names), get, set);
  }
  template <class G, class S>
  TPublisher& String(std::string name, G get, S set) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::String;
    p.GetStr = [get](const TObject& o) { return std::string(std::invoke(get, static_cast<const T&>(o))); };
    if constexpr (!std::is_null_pointer_v<S>) {
      p.SetStr = [set](TObject& o, const std::string& v) { std::invoke(set, static_cast<T&>(o), v); };
    }
    info_.Props.push_back(std::move(p));
    return *this;
  }
  // A sub-object owned by the instance (a font, a string list): the getter returns a pointer to it.
  // Its properties stream as "Name.Sub"; reading changes the object in place.
  template <class G>
  TPublisher& Object(std::string name, G get) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Object;
    p.GetObject = [get](TObject& o) -> TPersistent* { return std::invoke(get, static_cast<T&>(o)); };
    info_.Props.push_back(std::move(p));
    return *this;
  }
  // An event: a std::function data member (of T or a base class), bound by handler name.
  template <class Sig, class C>
  TPublisher& Event(std::string name, std::function<Sig> C::*member) {
    static_assert(std::is_base_of_v<C, T>, "the event must be a member of the class or its bases");
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Event;
    p.SetEvent = [member](TObject& o, const std::any& handler) {
      T& self = static_cast<T&>(o);
      if (!handler.has_value()) {
        self.*member = nullptr;
        return true;
      }
      const auto* fn = std::any_cast<std::function<Sig>>(&handler);
      if (fn == nullptr) return false;
      self.*member = *fn;
      return true;
    };
    info_.Props.push_back(std::move(p));
    return *this;
  }

  TPublisher& Default(int32_t value) {
    info_.Props.back().Default = value;
    return *this;
  }
  TPublisher& NoDefault() {
    info_.Props.back().Default.reset();
    return *this;
  }
  TPublisher& StoredWhenEmpty() {
    info_.Props.back().StoredWhenEmpty = true;
    return *this;
  }
  TPublisher& Idents(const TIdentTable& table) {
    info_.Props.back().Idents = &table;
    return *this;
  }

  TClassInfo Build() { return std::move(info_); }

 private:
  template <class G, class S>
  TPublisher& Ordinal(std::string name, TPropKind kind, std::vector<std::string> names, G get, S set) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = kind;
    p.ElementNames = std::move(names);
    p.GetOrd = [get](const TObject& o) {
      return static_cast<int32_t>(std::invoke(get, static_cast<const T&>(o)));
    };
    if constexpr (!std::is_null_pointer_v<S>) {
      p.SetOrd = [set](TObject& o, int32_t v) { Apply(set, static_cast<T&>(o), v); };
    }
    info_.Props.push_back(std::move(p));
    return *this;
  }
  // Calls the setter with the int32 converted to the setter's parameter type (bool, an enum, ...).
  template <class S>
  static void Apply(S set, T& self, int32_t v) {
    if constexpr (std::is_member_function_pointer_v<S>) {
      using Arg = typename SetterArg<S>::type;
      (self.*set)(static_cast<Arg>(v));
    } else {
      set(self, v);
    }
  }
  template <class S>
  struct SetterArg;
  template <class C, class R, class A>
  struct SetterArg<R (C::*)(A)> {
    using type = std::remove_cvref_t<A>;
  };
  template <class C, class R, class A>
  struct SetterArg<R (C::*)(A) noexcept> {
    using type = std::remove_cvref_t<A>;
  };

  TClassInfo info_;
};

// Declares the class's table and the virtual accessor; put it first in the class body.
#define VLQ_PUBLISHED(Class)                            \
 public:                                                \
  static const ::vlq::TClassInfo& StaticClassInfo();    \
  const ::vlq::TClassInfo& ClassInfo() const override { \
    return StaticClassInfo();                           \
  }                                                     \
                                                        \
 private:

// ---------------------------------------------------------------------------------------------
// The class tree's roots

class TObject {
 public:
  virtual ~TObject() = default;
  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  const std::string& ClassName() const { return ClassInfo().Name; }
  bool InheritsFrom(const TClassInfo& other) const { return ClassInfo().InheritsFrom(other); }
};

// An object with streamable properties that is not itself a component (a font, a string list).
class TPersistent : public TObject {
  VLQ_PUBLISHED(TPersistent)
 public:
  // Copies source's state into this object; the default refuses ("Cannot assign a X to a Y").
  virtual void Assign(const TPersistent& source);
  // Properties that are not published but stream all the same (a string list's lines, the design
  // position of a component): call filer.DefineProperty for each.
  virtual void DefineProperties(TFiler& filer) {}
};

// ---------------------------------------------------------------------------------------------
// Form bindings: what a form offers the reader by name.

class TBindings {
 public:
  // A handler made from a member function: Add("NextClick", this, &TCopyForm::NextClick) gives an
  // event of type std::function<void(TObject*)>. The signature must match the event's exactly.
  template <class C, class R, class... A>
  void AddHandler(std::string name, C* object, R (C::*method)(A...)) {
    AddHandler(std::move(name), std::function<R(A...)>([object, method](A... args) -> R {
                 return (object->*method)(std::forward<A>(args)...);
               }));
  }
  template <class Sig>
  void AddHandler(std::string name, std::function<Sig> handler) {
    handlers_[Key(name)] = std::any(std::move(handler));
  }
  // A component field: when the reader creates a component of this name, the field points at it.
  // A component of another class than the field's type is refused ("Invalid property value").
  template <class T>
  void AddField(std::string name, T** field) {
    fields_[Key(name)] = [field](TComponent* c) {
      if (c == nullptr) {
        *field = nullptr;
        return true;
      }
      T* typed = dynamic_cast<T*>(c);
      if (typed == nullptr) return false;
      *field = typed;
      return true;
    };
  }

  // nullptr when no handler has that name.
  const std::any* FindHandler(std::string_view name) const;
  // Points the field of that name at component. False when the field exists but has another
  // type; true otherwise (bound, or no such field).
  bool BindField(std::string_view name, TComponent* component) const;

 private:
  static std::string Key(std::string_view name);
  std::map<std::string, std::any> handlers_;
  std::map<std::string, std::function<bool(TComponent*)>> fields_;
};

// ---------------------------------------------------------------------------------------------
// TComponent

class TComponent : public TPersistent {
  VLQ_PUBLISHED(TComponent)
 public:
  // Inserts the new component into owner's list; owner (may be null) frees it.
  explicit TComponent(TComponent* owner);
  // Frees the owned components (last first), then leaves the owner's list.
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  // Checks the name is an identifier (or empty) and unique among the owner's components;
  // throws EComponentError otherwise.
  void SetName(const std::string& name);
  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  // The owned component of that name (case-insensitive), or nullptr.
  TComponent* FindComponent(std::string_view name) const;

  int32_t Tag() const { return tag_; }
  void SetTag(int32_t value) { tag_ = value; }

  // Design position of a non-visual component (streamed as Left/Top after the published
  // properties when not zero; controls publish their own Left/Top).
  int32_t DesignLeft() const { return designLeft_; }
  int32_t DesignTop() const { return designTop_; }
  void SetDesignLeft(int32_t v) { designLeft_ = v; }
  void SetDesignTop(int32_t v) { designTop_ = v; }

  // The handler names bound to this component's events, as read from or to be written to a stream.
  const std::string* EventHandlerName(std::string_view event) const;
  void SetEventHandlerName(const std::string& event, const std::string& handler);
  const std::vector<std::pair<std::string, std::string>>& EventHandlerNames() const { return eventHandlers_; }

  // --- Streaming hooks ---
  // Reads the state after the class name and the name: properties, end of list, children, end of
  // list. An override reads the inherited state first, then whatever it appended (see FStorage).
  virtual void ReadState(TReader& reader);
  // Writes the same state; an override writes the inherited state first, then its own record.
  virtual void WriteState(TWriter& writer);
  // Calls proc for every component streamed as a child of this one. The default, for a root
  // (this == root), gives the owned components that have no parent of their own.
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);
  // True for components that sit inside a parent (controls); those stream under their parent.
  virtual bool HasParent() const { return false; }
  // The reader calls this on a new child with the component it was read under.
  virtual void SetParentComponent(TComponent* parent) {}
  // Called once for every component of a stream after the whole stream was read.
  virtual void Loaded() {}
  // What this component (as a form) offers the reader by name; nullptr for none.
  virtual const TBindings* Bindings() const { return nullptr; }

  void DefineProperties(TFiler& filer) override;

 private:
  void Insert(TComponent* c);
  void Remove(TComponent* c);

  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  int32_t tag_ = 0;
  int32_t designLeft_ = 0;
  int32_t designTop_ = 0;
  std::vector<std::pair<std::string, std::string>> eventHandlers_;
};

// True for a valid component name: a letter or "_", then letters, digits or "_".
bool IsValidIdent(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Class registry

using TComponentFactory = TComponent* (*)(TComponent* owner);

struct TRegisteredClass {
  const TClassInfo* Info = nullptr;
  TComponentFactory Create = nullptr;
  // The class appends a record of its own after its end-of-list bytes (it declares
  // `static constexpr bool kHasOwnState = true;`). Tools that walk a stream without creating
  // components need to know, since only the class can tell where its record ends.
  bool OwnState = false;
};

// Class name -> factory. Process-wide by nature (a stream names classes, not instances);
// register at start-up, before streams are read. Registering a name again replaces the entry.
class TClassRegistry {
 public:
  template <class T>
  static void Register() {
    bool ownState = false;
    if constexpr (requires { T::kHasOwnState; }) ownState = T::kHasOwnState;
    Add(
        T::StaticClassInfo(), [](TComponent* owner) -> TComponent* { return new T(owner); }, ownState);
  }
  static void Add(const TClassInfo& info, TComponentFactory factory, bool ownState = false);
  // nullptr when the name is not registered.
  static const TRegisteredClass* Find(std::string_view className);
  // Creates an instance owned by owner; throws EClassNotFound ("Class X not found").
  static TComponent* Create(std::string_view className, TComponent* owner);
};

}  // namespace vlq
