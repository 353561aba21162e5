// The component model: published properties streamed by name, events and fields bound by name,
// ownership, nesting of children, and the reader's refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "FormStream.h"
#include "Graphics.h"
#include "StringList.h"

namespace vlq::test {
namespace {

enum class TMood { mdCalm, mdBusy, mdLoud };

// A component with one property of every kind.
class TGadget : public TComponent {
  // Declares the class's published description, which is defined as StaticClassInfo further down
  // and is what the writer, reader and registry use to stream and create a TGadget by name.
  VLQ_PUBLISHED(TGadget)
 public:
  // The owner given here frees the gadget: tests pass nullptr for a stand-alone gadget on the
  // stack, or a form that deletes it along with its other components.
  explicit TGadget(TComponent* owner) : TComponent(owner) {}
  int32_t Count() const { return count_; }
  void SetCount(int32_t v) { count_ = v; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v) { enabled_ = v; }
  TMood Mood() const { return mood_; }
  void SetMood(TMood v) { mood_ = v; }
  uint32_t Options() const { return options_; }
  void SetOptions(uint32_t v) { options_ = v; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v) { caption_ = v; }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { color_ = v; }
  // Published as an object rather than a value, so its settings stream as dotted sub-properties
  // such as "Font.Height" instead of under "Font" itself.
  TFont* Font() { return &font_; }
  // Streams as the single sub-property "Lines.Strings", a list of strings, and is read back
  // through the same path.
  TStrings* Lines() { return &lines_; }
  // Counts calls so the round trip can check the reader calls Loaded exactly once per component it
  // reads.
  void Loaded() override { ++loaded; }

  TNotifyEvent OnPing;
  // Its signature differs from TNotifyEvent, so the reader refuses to bind a handler such as
  // Gadget1Ping to it.
  std::function<void(TObject* Sender, int32_t& Value, bool& Cancel)> OnAsk;
  int loaded = 0;

 private:
  int32_t count_ = 0;
  // True matches the published Default(1), so only a false value is written (a lone 0x08 in the
  // expected bytes).
  bool enabled_ = true;
  TMood mood_ = TMood::mdCalm;
  uint32_t options_ = 0;
  std::string caption_;
  // Matches Default(clBtnFace), so a gadget whose colour was never changed writes no Color
  // property.
  TColor color_ = clBtnFace;
  TFont font_;
  TStringList lines_;
};

// The order of the properties here is the order the expected stream lists the ones that differ
// from their defaults. Idents lets a colour with a name be written and read as an identifier such
// as clRed; an unknown name like clNope is refused.
const TClassInfo& TGadget::StaticClassInfo() {
  // clang-format off
  static const TClassInfo info =
      TPublisher<TGadget>("TGadget", &TComponent::StaticClassInfo())
          .String("Caption", &TGadget::Caption, &TGadget::SetCaption)
          .Int("Color", &TGadget::Color, &TGadget::SetColor).Default(clBtnFace).Idents(ColorIdents())
          .Int("Count", &TGadget::Count, &TGadget::SetCount)
          .Bool("Enabled", &TGadget::Enabled, &TGadget::SetEnabled).Default(1)
          .Object("Font", &TGadget::Font)
          .Object("Lines", &TGadget::Lines)
          .Enum("Mood", {"mdCalm", "mdBusy", "mdLoud"}, &TGadget::Mood, &TGadget::SetMood)
          .Set("Options", {"goA", "goB", "goC"}, &TGadget::Options, &TGadget::SetOptions)
          .Event("OnAsk", &TGadget::OnAsk)
          .Event("OnPing", &TGadget::OnPing)
          .Build();
  // clang-format on
  return info;
}

// Declared ahead because TTestForm holds TBox pointers before TBox is defined.
class TBox;

// A root that, like a form, streams its controls first and then its other components.
class TTestForm : public TComponent {
  VLQ_PUBLISHED(TTestForm)
 public:
  // Fields are bound by component name, so the reader stores each created child whose name matches
  // into that pointer. Handlers are bound by method name, so a streamed OnPing = Gadget1Ping is
  // wired to the method below.
  explicit TTestForm(TComponent* owner) : TComponent(owner) {
    bindings_.AddField("Gadget1", &Gadget1);
    bindings_.AddField("Outer", &Outer);
    bindings_.AddHandler("Gadget1Ping", this, &TTestForm::Gadget1Ping);
    bindings_.AddHandler("Gadget1Ask", this, &TTestForm::Gadget1Ask);
  }
  const TBindings* Bindings() const override { return &bindings_; }
  // Defined after TBox is complete, since it walks the TBox pointers in controls.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

  void Gadget1Ping(TObject* sender) { pinged_by = sender; }
  // Sets values the round trip checks: 42 out and cancel cleared, starting from 0 and true.
  void Gadget1Ask(TObject*, int32_t& value, bool& cancel) {
    value = 42;
    cancel = false;
  }

  TGadget* Gadget1 = nullptr;
  TBox* Outer = nullptr;
  // Filled only by TBox::SetParentComponent when the parent is this form; these controls are
  // handed to the writer before the owned components.
  std::vector<TBox*> controls;
  TObject* pinged_by = nullptr;

 private:
  TBindings bindings_;
};

const TClassInfo& TTestForm::StaticClassInfo() {
  // Publishes nothing of its own beyond what TComponent publishes.
  static const TClassInfo info = TPublisher<TTestForm>("TTestForm", &TComponent::StaticClassInfo()).Build();
  return info;
}

// A control: sits inside a parent and publishes its own Left, shadowing the design position.
class TBox : public TComponent {
  VLQ_PUBLISHED(TBox)
 public:
  explicit TBox(TComponent* owner) : TComponent(owner) {}
  // Marks the box as placed inside a parent; in the round trip Inner comes back nested under Outer
  // yet owned by the form.
  bool HasParent() const override { return true; }
  // Both test setup and the reader go through here. Each call appends, so setting the same parent
  // twice would list the box twice.
  void SetParentComponent(TComponent* p) override {
    parent = p;
    if (auto* box = dynamic_cast<TBox*>(p)) box->kids.push_back(this);
    if (auto* form = dynamic_cast<TTestForm*>(p)) form->controls.push_back(this);
  }
  // Yields kids in the order they were attached; the root argument is not used.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) override {
    for (TBox* kid : kids) proc(kid);
  }
  int32_t Left() const { return left_; }
  void SetLeft(int32_t v) { left_ = v; }

  TComponent* parent = nullptr;
  std::vector<TBox*> kids;

 private:
  // Separate from the design position set by SetDesignLeft, which streams under the same name
  // Left.
  int32_t left_ = 0;
};

const TClassInfo& TBox::StaticClassInfo() {
  static const TClassInfo info = TPublisher<TBox>("TBox", &TComponent::StaticClassInfo())
                                     .Int("Left", &TBox::Left, &TBox::SetLeft)
                                     .Build();
  return info;
}

// Controls go first, then whatever the base class yields, giving the form's streaming order.
void TTestForm::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  for (TBox* c : controls) proc(c);
  TComponent::GetChildren(proc, root);
}

class ComponentTest : public ::testing::Test {
 protected:
  // Registration runs once for the suite, so the reader and TClassRegistry::Create can build these
  // classes from their streamed names.
  static void SetUpTestSuite() {
    TClassRegistry::Register<TGadget>();
    TClassRegistry::Register<TTestForm>();
    TClassRegistry::Register<TBox>();
  }
};

// Each int keeps only its low 8 bits, so -11 would become 0xF5.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// A short string: one length byte then the characters, so Str("G") is {1, 'G'}. The vector is
// filled with the length and then overwritten after the first byte; lengths over 255 wrap.
std::vector<uint8_t> Str(const std::string& s) {
  std::vector<uint8_t> out(1 + s.size(), static_cast<uint8_t>(s.size()));
  std::copy(s.begin(), s.end(), out.begin() + 1);
  return out;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Count 1000 is 0x03E8, written after its 0x03 tag low byte first as E8 03. Font.Height's 0xF5 is
// -11 as a signed byte. The design left of 8 follows the published properties. The last two zeros
// end the gadget's properties and its empty list of children.
TEST_F(ComponentTest, WritesOnlyWhatDiffersFromDefaultsThenDesignPosition) {
  TGadget gadget(nullptr);
  gadget.SetName("G");
  gadget.Font()->SetStyle(fsBold | fsUnderline);
  gadget.SetCount(1000);
  gadget.SetColor(clRed);
  gadget.SetEnabled(false);
  gadget.SetDesignLeft(8);
  std::vector<uint8_t> out;
  TWriter writer(out);
  writer.WriteComponent(gadget);

  // clang-format off
  const auto expected = Cat({Str("TGadget"), Str("G"),
                             Str("Color"), Bytes({0x07}), Str("clRed"),
                             Str("Count"), Bytes({0x03, 0xE8, 0x03}),
                             Str("Enabled"), Bytes({0x08}),
                             // A font stores all of its settings.
                             Str("Font.Charset"), Bytes({0x07}), Str("DEFAULT_CHARSET"),
                             Str("Font.Color"), Bytes({0x07}), Str("clWindowText"),
                             Str("Font.Height"), Bytes({0x02, 0xF5}),
                             Str("Font.Name"), Bytes({0x06}), Str("MS Sans Serif"),
                             Str("Font.Style"), Bytes({0x0B}), Str("fsBold"), Str("fsUnderline"), Bytes({0x00}),
                             Str("Left"), Bytes({0x02, 0x08}),
                             Bytes({0x00, 0x00})});
  // clang-format on
  EXPECT_EQ(out, expected);
}

// Only the list's bytes are looked for, anywhere in the output: 0x01 opens the list, 0x06 tags the
// one string, 0x00 closes it.
TEST_F(ComponentTest, StringListStreamsAsListOfStrings) {
  TGadget gadget(nullptr);
  gadget.Lines()->Add("*.*");
  gadget.Font()->SetName("");  // keeps the expected bytes short: only the list matters here
  std::vector<uint8_t> out;
  TWriter writer(out);
  writer.WriteProperties(gadget);
  const auto list = Cat({Str("Lines.Strings"), Bytes({0x01, 0x06}), Str("*.*"), Bytes({0x00})});
  EXPECT_NE(std::search(out.begin(), out.end(), list.begin(), list.end()), out.end());
}

TEST_F(ComponentTest, WholeFormRoundTripsThroughTheStream) {
  TTestForm form(nullptr);
  form.SetName("Form1");
  auto* gadget = new TGadget(&form);
  gadget->SetName("Gadget1");
  // A caption holding a quote and a CRLF must survive the stream unchanged.
  gadget->SetCaption(
      "It's"
      "\r\n"
      "two lines");
  // Too large for 16 bits, so it exercises a wider integer encoding than Count 1000 did.
  gadget->SetCount(-70000);
  gadget->SetColor(0x123456);
  gadget->SetMood(TMood::mdLoud);
  // Bits 0 and 2 are goA and goC, by their order in the published set.
  gadget->SetOptions(0b101);
  gadget->Font()->SetHeight(-32);
  gadget->Font()->SetName("Arial");
  gadget->Lines()->SetText("a\r\nb\r\n");
  gadget->SetEventHandlerName("OnPing", "Gadget1Ping");
  gadget->SetEventHandlerName("OnAsk", "Gadget1Ask");
  gadget->SetDesignLeft(16);
  gadget->SetDesignTop(24);
  auto* outer = new TBox(&form);
  outer->SetName("Outer");
  outer->SetParentComponent(&form);
  outer->SetLeft(5);
  // Owned by the form but parented by Outer, so it is streamed as Outer's child.
  auto* inner = new TBox(&form);
  inner->SetName("Inner");
  inner->SetParentComponent(outer);
  inner->SetLeft(-600);

  std::vector<uint8_t> stream;
  TWriter writer(stream);
  writer.WriteRootComponent(form);

  TTestForm copy(nullptr);
  TReader reader(stream);
  // Reads into an existing instance, which is returned rather than a new one.
  ASSERT_EQ(reader.ReadRootComponent(&copy), &copy);
  EXPECT_EQ(copy.Name(), "Form1");
  ASSERT_NE(copy.Gadget1, nullptr);
  const TGadget& g = *copy.Gadget1;
  EXPECT_EQ(g.Owner(), &copy);
  EXPECT_EQ(g.Caption(), "It's\r\ntwo lines");
  EXPECT_EQ(g.Count(), -70000);
  EXPECT_EQ(g.Color(), 0x123456);
  EXPECT_EQ(g.Mood(), TMood::mdLoud);
  EXPECT_EQ(g.Options(), 0b101u);
  EXPECT_EQ(copy.Gadget1->Font()->Height(), -32);
  EXPECT_EQ(copy.Gadget1->Font()->Name(), "Arial");
  EXPECT_EQ(copy.Gadget1->Lines()->Text(), "a\r\nb\r\n");
  EXPECT_EQ(g.DesignLeft(), 16);
  EXPECT_EQ(g.DesignTop(), 24);
  EXPECT_EQ(g.loaded, 1);

  // Events are bound to the form's handlers by name.
  ASSERT_TRUE(g.OnPing);
  g.OnPing(copy.Gadget1);
  EXPECT_EQ(copy.pinged_by, copy.Gadget1);
  int32_t value = 0;
  bool cancel = true;
  ASSERT_TRUE(g.OnAsk);
  g.OnAsk(copy.Gadget1, value, cancel);
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(cancel);

  // Children nest under their parents but are owned by the form.
  ASSERT_NE(copy.Outer, nullptr);
  EXPECT_EQ(copy.Outer->Left(), 5);
  EXPECT_EQ(copy.Outer->parent, &copy);
  ASSERT_EQ(copy.Outer->kids.size(), 1u);
  EXPECT_EQ(copy.Outer->kids[0]->Name(), "Inner");
  EXPECT_EQ(copy.Outer->kids[0]->Left(), -600);
  EXPECT_EQ(copy.Outer->kids[0]->Owner(), &copy);
  // Gadget1, Outer and Inner are all owned by the copy, nested or not.
  EXPECT_EQ(copy.ComponentCount(), 3);

  // Writing what was read gives the same stream.
  std::vector<uint8_t> again;
  TWriter writer2(again);
  writer2.WriteRootComponent(copy);
  // A byte-identical second write shows nothing was lost, added or reordered by the read.
  EXPECT_EQ(again, stream);
}

// A stream of root TTestForm holding one TGadget with a single property.
std::vector<uint8_t> GadgetStream(const std::vector<uint8_t>& property) {
  // The 'TPF0' signature, the root's class and name, 0x00 ending the form's properties, then one
  // child header. The closing zeros end the gadget's properties, its children and the form's
  // children.
  return Cat({Bytes({'T', 'P', 'F', '0'}), Str("TTestForm"), Str("Form1"), Bytes({0x00}), Str("TGadget"),
              Str("Gadget1"), property, Bytes({0x00, 0x00, 0x00})});
}

TEST_F(ComponentTest, ReaderRefusesPropertiesItCannotSet) {
  struct Case {
    const char* what;
    std::vector<uint8_t> property;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"integer given a string", Cat({Str("Count"), Bytes({0x06}), Str("x")}), "Invalid property value"},
      {"integer given an identifier", Cat({Str("Count"), Bytes({0x07}), Str("clRed")}),
       "Invalid property value"},
      {"colour given an unknown name", Cat({Str("Color"), Bytes({0x07}), Str("clNope")}),
       "Invalid property value"},
      {"boolean given an integer", Cat({Str("Enabled"), Bytes({0x02, 0x01})}), "Invalid property value"},
      {"enum given an unknown name", Cat({Str("Mood"), Bytes({0x07}), Str("mdNone")}),
       "Invalid property value"},
      {"set given an unknown element", Cat({Str("Options"), Bytes({0x0B}), Str("goZ"), Bytes({0x00})}),
       "Invalid property value"},
      {"string given an integer", Cat({Str("Caption"), Bytes({0x02, 0x01})}), "Invalid property value"},
      {"sub-object given a value", Cat({Str("Font"), Bytes({0x02, 0x01})}), "Invalid property value"},
      {"event given a handler of another signature", Cat({Str("OnAsk"), Bytes({0x07}), Str("Gadget1Ping")}),
       "Invalid property value"},
      {"event given an unknown handler", Cat({Str("OnPing"), Bytes({0x07}), Str("Nowhere")}),
       "Handler Nowhere for OnPing not found"},
      {"unknown property", Cat({Str("Bogus"), Bytes({0x02, 0x01})}), "Property Bogus does not exist"},
      {"unknown sub-property", Cat({Str("Font.Bogus"), Bytes({0x02, 0x01})}),
       "Property Font.Bogus does not exist"},
      {"path through a non-object", Cat({Str("Count.X"), Bytes({0x02, 0x01})}),
       "Invalid property path Count.X"},
      {"list where a string list wants strings", Cat({Str("Lines.Strings"), Bytes({0x01, 0x02, 0x01, 0x00})}),
       "Invalid property value"},
      {"stream ends inside a value", Cat({Str("Count"), Bytes({0x04, 0x01})}), "Stream read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> stream = GadgetStream(c.property);
    // Dropping the last 4 bytes removes the three closing zeros and the 0x01 after the 0x04 tag,
    // so the stream ends inside that value.
    if (std::string(c.message) == "Stream read error") stream.resize(stream.size() - 4);
    TTestForm form(nullptr);
    TReader reader(stream);
    try {
      reader.ReadRootComponent(&form);
      ADD_FAILURE() << "accepted";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // A component that failed to read is freed and its field cleared.
    EXPECT_EQ(form.Gadget1, nullptr);
    EXPECT_EQ(form.ComponentCount(), 0);
  }
}

TEST_F(ComponentTest, RegistryCreatesByNameAndRefusesUnknownClasses) {
  TTestForm form(nullptr);
  // The lower-case name still finds TGadget, so class lookup ignores case.
  TComponent* c = TClassRegistry::Create("tgadget", &form);
  EXPECT_EQ(c->ClassName(), "TGadget");
  EXPECT_EQ(c->Owner(), &form);
  EXPECT_TRUE(c->InheritsFrom(TComponent::StaticClassInfo()));
  EXPECT_FALSE(TClassRegistry::Find("TGadget")->OwnState);
  try {
    TClassRegistry::Create("TNope", &form);
    ADD_FAILURE() << "created";
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class TNope not found");
  }
  const auto stream = Cat({Bytes({'T', 'P', 'F', '0'}), Str("TTestForm"), Str("F"), Bytes({0x00}),
                           Str("TNope"), Str("X"), Bytes({0x00, 0x00, 0x00})});
  TReader reader(stream);
  // The unknown child class fails the read with the same exception Create raises.
  EXPECT_THROW(reader.ReadRootComponent(nullptr), EClassNotFound);
}

TEST_F(ComponentTest, OwnerFreesItsComponentsAndNamesStayUnique) {
  auto form = std::make_unique<TTestForm>(nullptr);
  auto* a = new TGadget(form.get());
  a->SetName("A");
  auto* b = new TGadget(form.get());
  // Names clash regardless of case, and a name starting with a digit is refused.
  EXPECT_THROW(b->SetName("a"), EComponentError);
  EXPECT_THROW(b->SetName("1st"), EComponentError);
  b->SetName("B");
  // Lookup by name also ignores case.
  EXPECT_EQ(form->FindComponent("b"), b);
  delete b;  // leaves the owner's list
  EXPECT_EQ(form->ComponentCount(), 1);
  EXPECT_EQ(form->Components(0), a);
  // Owned by a, not by the form, so it leaves with a when the form frees a.
  auto* nested = new TGadget(a);  // owned by a, freed with a with the form
  nested->SetName("N");
  form.reset();  // frees a and nested; ASan reports a leak or a double free here
}

TEST_F(ComponentTest, StringListTextAndAssign) {
  TStringList list;
  // CRLF, a lone LF and a trailing lone CR each end a line, giving three lines. Text rewrites
  // every break as CRLF, including after the last line.
  list.SetText("one\r\ntwo\nthree\r");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[2], "three");
  EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\n");
  TStringList copy{"old"};
  // Replaces the "old" line rather than appending to it.
  copy.Assign(list);
  EXPECT_TRUE(copy.Equals(list));
  copy.Insert(0, "first");
  // Found at 2 after "first" was inserted, though stored as "two": the search ignores case.
  EXPECT_EQ(copy.IndexOf("TWO"), 2);
  TFont font;
  // A string list can only be assigned from strings; a font raises EConvertError.
  EXPECT_THROW(copy.Assign(font), EConvertError);
}

}  // namespace
}  // namespace vlq::test
