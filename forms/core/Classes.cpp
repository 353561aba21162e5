/*
 * Provides the runtime side of the component model: case-insensitive name matching, property
 * lookup along the class chain, component ownership, event handler names and the process-wide
 * class registry. Property lookups start at a class's table and follow its Parent pointers, so
 * AllProps relies on FindProp to drop ancestor entries that a descendant shadows. A component
 * joins its owner's list when it is constructed. The owner's destructor deletes it, and the
 * child's own destructor takes it back out of that list. The registry is a function-local static
 * vector, searched linearly with SameText.
 */
#include "Classes.h"

#include <algorithm>
#include <cctype>

#include "FormStream.h"

namespace vlq {

bool SameText(std::string_view a, std::string_view b) {
  // Lengths must match first. Each byte is then compared after tolower as unsigned char, so "Tag"
  // and "TAG" match but "Tag" and "Tags" do not.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool IsValidIdent(std::string_view name) {
  if (name.empty()) return false;
  // A letter or underscore may start the name, and digits are allowed only after it: "_1a" passes,
  // "1a" fails. all_of checks the first character a second time, which does not change the result.
  auto alpha = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
  if (!alpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) {
    return alpha(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
  });
}

// ---------------------------------------------------------------------------------------------
// TClassInfo

const TPropInfo* TClassInfo::FindProp(std::string_view name) const {
  // The walk goes from this class toward the root, and the first match wins, so a descendant's
  // property hides an ancestor's entry of the same name.
  for (const TClassInfo* c = this; c != nullptr; c = c->Parent) {
    for (const TPropInfo& p : c->Props) {
      if (SameText(p.Name, name)) return &p;
    }
  }
  return nullptr;
}

std::vector<const TPropInfo*> TClassInfo::AllProps() const {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = this; c != nullptr; c = c->Parent) chain.push_back(c);
  std::vector<const TPropInfo*> result;
  // The chain is iterated root first, so ancestors' properties come first. FindProp(p.Name) starts
  // from the most derived class, so an entry is kept only if it is the nearest publisher of its
  // name. If TComponent and a descendant both publish Tag, only the descendant's entry appears, at
  // the descendant's place.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TPropInfo& p : (*it)->Props) {
      // A descendant that publishes the same name replaces the ancestor's entry.
      if (FindProp(p.Name) == &p) result.push_back(&p);
    }
  }
  return result;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c != nullptr; c = c->Parent) {
    if (c == &other) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// TObject, TPersistent

const TClassInfo& TObject::StaticClassInfo() {
  // A null Parent here ends every walk in FindProp, AllProps and InheritsFrom.
  static const TClassInfo info{"TObject", nullptr, {}};
  return info;
}

const TClassInfo& TPersistent::StaticClassInfo() {
  static const TClassInfo info{"TPersistent", &TObject::StaticClassInfo(), {}};
  return info;
}

void TPersistent::Assign(const TPersistent& source) {
  // The base version always throws, naming the source class and then the target class.
  throw EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
}

// ---------------------------------------------------------------------------------------------
// TBindings

std::string TBindings::Key(std::string_view name) {
  std::string key(name);
  // Lower-casing the key makes the handlers_ and fields_ lookups case-insensitive, like SameText.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

const std::any* TBindings::FindHandler(std::string_view name) const {
  auto it = handlers_.find(Key(name));
  return it == handlers_.end() ? nullptr : &it->second;
}

bool TBindings::BindField(std::string_view name, TComponent* component) const {
  auto it = fields_.find(Key(name));
  // An unknown field name counts as success. Only a field whose typed binder rejects the component
  // gives false.
  return it == fields_.end() || it->second(component);
}

// ---------------------------------------------------------------------------------------------
// TComponent

const TClassInfo& TComponent::StaticClassInfo() {
  static const TClassInfo info = TPublisher<TComponent>("TComponent", &TPersistent::StaticClassInfo())
                                     .Int("Tag", &TComponent::Tag, &TComponent::SetTag)
                                     .Build();
  return info;
}

TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) owner->Insert(this);
}

TComponent::~TComponent() {
  // Each delete runs the child's destructor, which calls Remove on this owner and shrinks
  // components_, so the loop ends. Children are freed last first.
  while (!components_.empty()) {
    // The child's destructor removes it from components_.
    delete components_.back();
  }
  if (owner_ != nullptr) owner_->Remove(this);
}

void TComponent::Insert(TComponent* c) {
  components_.push_back(c);
  c->owner_ = this;
}

void TComponent::Remove(TComponent* c) {
  auto it = std::find(components_.begin(), components_.end(), c);
  // An unlisted component is tolerated, and its owner_ is cleared anyway.
  if (it != components_.end()) components_.erase(it);
  c->owner_ = nullptr;
}

void TComponent::SetName(const std::string& name) {
  // This test is case-sensitive, so a case-only rename still runs the checks. FindComponent then
  // finds this component, and other != this lets it pass.
  if (name == name_) return;
  if (!name.empty() && !IsValidIdent(name)) {
    throw EComponentError("Component name \"" + name + "\" is not a valid identifier");
  }
  // Empty names skip the uniqueness check, so unnamed siblings may coexist.
  if (owner_ != nullptr && !name.empty()) {
    TComponent* other = owner_->FindComponent(name);
    if (other != nullptr && other != this) {
      throw EComponentError("A component named " + name + " already exists");
    }
  }
  name_ = name;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_) {
    if (SameText(c->name_, name)) return c;
  }
  return nullptr;
}

const std::string* TComponent::EventHandlerName(std::string_view event) const {
  for (const auto& [e, h] : eventHandlers_) {
    if (SameText(e, event)) return &h;
  }
  return nullptr;
}

void TComponent::SetEventHandlerName(const std::string& event, const std::string& handler) {
  for (auto it = eventHandlers_.begin(); it != eventHandlers_.end(); ++it) {
    if (SameText(it->first, event)) {
      // An empty handler removes the binding. For an unbound event it does nothing, and new
      // bindings keep their insertion order.
      if (handler.empty()) {
        eventHandlers_.erase(it);
      } else {
        it->second = handler;
      }
      return;
    }
  }
  if (!handler.empty()) eventHandlers_.emplace_back(event, handler);
}

void TComponent::ReadState(TReader& reader) {
  reader.ReadProperties(*this);
  reader.ReadChildren(*this);
}

void TComponent::WriteState(TWriter& writer) {
  // Properties, the end-of-list marker, then the children: the order ReadState reads them in.
  writer.WriteProperties(*this);
  writer.WriteListEnd();
  writer.WriteChildren(*this);
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  // Only the root reports children. Components with a parent of their own are left to that parent.
  if (root != this) return;
  for (TComponent* c : components_) {
    if (!c->HasParent()) proc(c);
  }
}

void TComponent::DefineProperties(TFiler& filer) {
  // The design position of a non-visual component; controls publish Left/Top themselves, and a
  // published name wins over a defined one when reading.
  filer.DefineProperty(
      "Left", [this](TReader& r) { designLeft_ = r.ReadInteger(); },
      [this](TWriter& w) { w.WriteInteger(designLeft_); }, designLeft_ != 0);
  // The last argument is false for a zero position, which keeps zero values out of the stream.
  filer.DefineProperty(
      "Top", [this](TReader& r) { designTop_ = r.ReadInteger(); },
      [this](TWriter& w) { w.WriteInteger(designTop_); }, designTop_ != 0);
}

// ---------------------------------------------------------------------------------------------
// TClassRegistry

namespace {

std::vector<TRegisteredClass>& Registry() {
  static std::vector<TRegisteredClass> classes;
  return classes;
}

}  // namespace

// A name registered again, in any case, replaces the entry in place. Only a pointer to info is
// stored, so info must stay alive, as StaticClassInfo statics do.
void TClassRegistry::Add(const TClassInfo& info, TComponentFactory factory, bool ownState) {
  for (TRegisteredClass& c : Registry()) {
    if (SameText(c.Info->Name, info.Name)) {
      c = TRegisteredClass{&info, factory, ownState};
      return;
    }
  }
  Registry().push_back(TRegisteredClass{&info, factory, ownState});
}

const TRegisteredClass* TClassRegistry::Find(std::string_view className) {
  for (const TRegisteredClass& c : Registry()) {
    if (SameText(c.Info->Name, className)) return &c;
  }
  return nullptr;
}

TComponent* TClassRegistry::Create(std::string_view className, TComponent* owner) {
  const TRegisteredClass* c = Find(className);
  if (c == nullptr) throw EClassNotFound("Class " + std::string(className) + " not found");
  // The factory passes owner to the constructor, which inserts the new component into owner's
  // list.
  return c->Create(owner);
}

}  // namespace vlq
