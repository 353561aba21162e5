/*
 * Builds a JSON text that describes a form and every component it owns. JsonObject gathers
 * comma-separated "key":value pairs and wraps them in braces in Done. DescribeForm writes the
 * form's own fields and then calls DescribeComponent for each owned component. DescribeComponent
 * adds the general fields, uses AddControl for the fields every control has, and adds the extra
 * fields of each kind it recognises. The per-component objects are joined into an array and
 * inserted unchanged with AddRaw.
 */
#include "Inspect.h"

#include "AHMFadingLabel.h"
#include "Forms.h"
#include "LMDControls.h"
#include "StdCtrls.h"
#include "ThreadedTimer.h"
#include "common/json_text.h"

namespace vlq {

namespace {

// Keys are copied into out_ as they are, so callers pass plain literal keys; string values go
// through plat::JsonString.
class JsonObject {
 public:
  void Add(const char* key, const std::string& value) {
    Key(key);
    out_ += plat::JsonString(value);
  }
  void Add(const char* key, int64_t value) {
    Key(key);
    out_ += std::to_string(value);
  }
  void AddBool(const char* key, bool value) {
    Key(key);
    out_ += value ? "true" : "false";
  }
  // The text is inserted unchanged, so the caller must pass a complete JSON value, such as the
  // components array.
  void AddRaw(const char* key, const std::string& json) {
    Key(key);
    out_ += json;
  }
  // out_ is not cleared, so a second call returns the same text; an object with no members gives
  // "{}".
  std::string Done() { return "{" + out_ + "}"; }

 private:
  void Key(const char* key) {
    // A comma goes before every key but the first: Add("a", 1) then Add("b", 2) leaves out_ as
    // "a":1,"b":2.
    if (!out_.empty()) out_ += ',';
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }
  std::string out_;
};

// Adds the fields shared by every TControl. "parent" is written only when the control has a
// parent, so a control without one has no such key.
void AddControl(JsonObject& o, TControl& c) {
  o.Add("caption", c.Caption());
  o.Add("left", c.Left());
  o.Add("top", c.Top());
  o.Add("width", c.Width());
  o.Add("height", c.Height());
  o.AddBool("visible", c.Visible());
  o.AddBool("enabled", c.Enabled());
  if (c.Parent() != nullptr) o.Add("parent", c.Parent()->Name());
  const TFont& font = c.EffectiveFont();
  o.Add("font", font.Name());
  o.Add("fontHeight", font.Height());
  o.Add("fontColor", ColorToRGB(font.Color()));
  o.AddBool("bold", (font.Style() & fsBold) != 0);
}

// Each kind check is a separate if, so a class derived from several of these types gets the fields
// of each.
std::string DescribeComponent(TComponent& c) {
  JsonObject o;
  o.Add("name", c.Name());
  o.Add("class", c.ClassName());
  o.Add("tag", c.Tag());
  if (auto* control = dynamic_cast<TControl*>(&c)) AddControl(o, *control);
  // These keys are written only when the window handle already exists; controls without a handle
  // leave them out.
  if (auto* w = dynamic_cast<TWinControl*>(&c); w && w->HandleAllocated()) {
    // The handle goes through intptr_t to int64_t so that it fits the integer overload of Add.
    o.Add("hwnd", static_cast<int64_t>(reinterpret_cast<intptr_t>(w->Handle())));
    o.Add("tabOrder", w->TabOrder());
    o.AddBool("focused", w->Focused());
  }
  if (auto* b = dynamic_cast<TButton*>(&c)) o.AddBool("default", b->Default());
  if (auto* b = dynamic_cast<TCheckBox*>(&c)) o.AddBool("checked", b->Checked());
  if (auto* m = dynamic_cast<TLMDMeter*>(&c)) {
    o.Add("percent", m->Percent());
    o.Add("text", m->Text());
  }
  if (auto* l = dynamic_cast<TLabel*>(&c)) {
    o.AddBool("autoSize", l->AutoSize());
    o.AddBool("wordWrap", l->WordWrap());
  }
  if (auto* f = dynamic_cast<TAHMFadingLabel*>(&c)) o.Add("color", f->CurrentColor());
  if (auto* t = dynamic_cast<TThreadedTimer*>(&c)) {
    o.AddBool("enabled", t->Enabled());
    o.Add("interval", t->Interval());
  }
  if (auto* f = dynamic_cast<TLMDFormFill*>(&c)) {
    o.Add("color", ColorToRGB(f->Color()));
    o.Add("endColor", ColorToRGB(f->EndColor()));
    o.Add("colorCount", f->ColorCount());
  }
  return o.Done();
}

}  // namespace

// Components appear in Components(i) order; a form that owns none gives "components":[]. A missing
// Application gives an empty title.
std::string DescribeForm(TForm& form) {
  JsonObject o;
  o.Add("name", form.Name());
  o.Add("class", form.ClassName());
  o.Add("caption", form.Caption());
  o.Add("left", form.Left());
  o.Add("top", form.Top());
  o.Add("width", form.Width());
  o.Add("height", form.Height());
  o.Add("clientWidth", form.ClientWidth());
  o.Add("clientHeight", form.ClientHeight());
  o.AddBool("visible", form.Visible());
  o.AddBool("enabled", form.Enabled());
  o.Add("stamp", form.VisibilityStamp());
  o.Add("font", form.EffectiveFont().Name());
  o.Add("fontHeight", form.EffectiveFont().Height());
  o.Add("title", Application != nullptr ? Application->Title() : std::string());
  o.Add("screenWidth", Screen->Width());
  std::string list;
  for (int i = 0; i < form.ComponentCount(); ++i) {
    if (!list.empty()) list += ',';
    // Each component's object is a complete JSON object, joined to the others by commas.
    list += DescribeComponent(*form.Components(i));
  }
  o.AddRaw("components", "[" + list + "]");
  return o.Done();
}

}  // namespace vlq
