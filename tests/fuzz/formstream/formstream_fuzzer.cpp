// Fuzz target for the form-stream reader, both ways a stream is read:
//  - as a tree (no classes but the payload store), which must then write back to the same bytes
//    it was read from, up to integer and string tag widths;
//  - into live components (a root with one property of every kind, payload stores), as a form is.
// Bad input may only raise the reader's errors; never crash, hang or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "FStorage.h"
#include "FormStream.h"
#include "FormText.h"
#include "Graphics.h"
#include "StringList.h"

namespace vlq::test {
namespace {

class TFuzzRoot : public TComponent {
  VLQ_PUBLISHED(TFuzzRoot)
 public:
  explicit TFuzzRoot(TComponent* owner) : TComponent(owner) {
    bindings_.AddHandler("Click", std::function<void(TObject*)>([](TObject*) {}));
    bindings_.AddField("FStorage", &store_);
  }
  const TBindings* Bindings() const override { return &bindings_; }
  int32_t Int() const { return int_; }
  void SetInt(int32_t v) { int_ = v; }
  bool Flag() const { return flag_; }
  void SetFlag(bool v) { flag_ = v; }
  const std::string& Text() const { return text_; }
  void SetText(const std::string& v) { text_ = v; }
  int32_t Kind() const { return kind_; }
  void SetKind(int32_t v) { kind_ = v; }
  uint32_t Opts() const { return opts_; }
  void SetOpts(uint32_t v) { opts_ = v; }
  TFont* Font() { return &font_; }
  TStrings* Lines() { return &lines_; }
  TNotifyEvent OnClick;

 private:
  TBindings bindings_;
  TFileStorage* store_ = nullptr;
  int32_t int_ = 0;
  bool flag_ = false;
  std::string text_;
  int32_t kind_ = 0;
  uint32_t opts_ = 0;
  TFont font_;
  TStringList lines_;
};

const TClassInfo& TFuzzRoot::StaticClassInfo() {
  static const TClassInfo info = TPublisher<TFuzzRoot>("TFuzzRoot", &TComponent::StaticClassInfo())
                                     .Int("Int", &TFuzzRoot::Int, &TFuzzRoot::SetInt)
                                     .Idents(ColorIdents())
                                     .Bool("Flag", &TFuzzRoot::Flag, &TFuzzRoot::SetFlag)
                                     .String("Text", &TFuzzRoot::Text, &TFuzzRoot::SetText)
                                     .Enum("Kind", {"kA", "kB"}, &TFuzzRoot::Kind, &TFuzzRoot::SetKind)
                                     .Set("Opts", {"oA", "oB", "oC"}, &TFuzzRoot::Opts, &TFuzzRoot::SetOpts)
                                     .Object("Font", &TFuzzRoot::Font)
                                     .Object("Lines", &TFuzzRoot::Lines)
                                     .Event("OnClick", &TFuzzRoot::OnClick)
                                     .Build();
  return info;
}

bool Registered() {
  TClassRegistry::Register<TFuzzRoot>();
  TClassRegistry::Register<TFileStorage>();
  plat::SetMessageBoxHook([](const std::string&, const std::string&, plat::MessageKind) { return true; });
  return true;
}

}  // namespace
}  // namespace vlq::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vlq;
  using namespace vlq::test;
  static const bool registered = Registered();
  (void)registered;
  const std::span<const uint8_t> input(data, size);

  try {
    const TFormObject tree = ReadFormTree(input);
    // What was read writes and reads again to the same tree, and prints as text that parses.
    const std::vector<uint8_t> again = WriteFormTree(tree);
    const TFormObject tree2 = ReadFormTree(again);
    if (WriteFormTree(tree2) != again) std::abort();
    const std::string text = PrintTextForm(tree);
    try {
      ParseTextForm(text, "fuzz.txt");
    } catch (const ETextFormError&) {
      // Names the text form cannot spell (control characters in a class name) are fine to refuse.
    }
  } catch (const EFilerError&) {
  } catch (const EComponentError&) {
  }

  try {
    TReader reader(input);
    std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
  } catch (const EFilerError&) {
  } catch (const EComponentError&) {
  }
  return 0;
}
