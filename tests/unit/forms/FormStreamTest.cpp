// The binary form stream without classes: value encodings, the reader's refusals of bad bytes, and
// walking a stream as a tree (with a class that appends its own state).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormStream.h"

namespace vlq::test {
namespace {

// Turns each int into one byte by keeping only its low 8 bits, so the tables can mix hex values
// such as 0xFF with character literals such as 'a'.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// The expected bytes show three integer forms: tag 0x02 with one byte, 0x03 with two little-endian
// bytes and 0x04 with four. The writer uses the smallest form whose signed range holds the value.
// For example, 1000 = 0x03E8 gives 03 E8 03. 128 is just above the signed-byte maximum of 127, so
// it needs 03 80 00. 770412 = 0x000BC16C gives 04 6C C1 0B 00. Reading the one- and two-byte forms
// sign-extends them, which is how FF reads back as -1.
TEST(FormStream, IntegersTakeTheSmallestTagAndReadBackSignExtended) {
  struct Case {
    int32_t value;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {100, Bytes({0x02, 0x64})},
      {1000, Bytes({0x03, 0xE8, 0x03})},
      {770412, Bytes({0x04, 0x6C, 0xC1, 0x0B, 0x00})},
      {0, Bytes({0x02, 0x00})},
      {-1, Bytes({0x02, 0xFF})},
      {127, Bytes({0x02, 0x7F})},
      {-128, Bytes({0x02, 0x80})},
      {128, Bytes({0x03, 0x80, 0x00})},
      {-129, Bytes({0x03, 0x7F, 0xFF})},
      {32767, Bytes({0x03, 0xFF, 0x7F})},
      {-32768, Bytes({0x03, 0x00, 0x80})},
      {32768, Bytes({0x04, 0x00, 0x80, 0x00, 0x00})},
      {-2147483647 - 1, Bytes({0x04, 0x00, 0x00, 0x00, 0x80})},
  };
  // Each case is written and then read back. A Remaining() of 0 proves the reader took exactly the
  // tag and its payload bytes, no more and no fewer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<uint8_t> out;
    TWriter writer(out);
    writer.WriteInteger(c.value);
    EXPECT_EQ(out, c.bytes);
    TReader reader(c.bytes);
    EXPECT_EQ(reader.ReadInteger(), c.value);
    EXPECT_EQ(reader.Remaining(), 0u);
  }
}

// A 255-byte string still fits tag 0x06 with a one-byte length. At 256 bytes the writer switches
// to tag 0x0C with a four-byte little-endian length, here 00 01 00 00. The total size is 2+255 for
// the first string plus 5+256 for the second, which is 518.
TEST(FormStream, StringsLongerThan255BytesUseTheLongTag) {
  std::vector<uint8_t> out;
  TWriter writer(out);
  writer.WriteString(std::string(255, 'a'));
  writer.WriteString(std::string(256, 'b'));
  ASSERT_EQ(out.size(), 2 + 255 + 5 + 256u);
  EXPECT_EQ(out[0], 0x06);
  EXPECT_EQ(out[1], 255);
  // The second string's header starts at offset 257, which is the 2 header bytes plus the 255
  // bytes of the first string.
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 257, out.begin() + 262),
            Bytes({0x0C, 0x00, 0x01, 0x00, 0x00}));
  TReader reader(out);
  EXPECT_EQ(reader.ReadString(), std::string(255, 'a'));
  EXPECT_EQ(reader.ReadString(), std::string(256, 'b'));
}

// Only 0x09 reads as True. 0x08 reads as False, and so does the integer tag 0x02. The final
// position of 3 rather than 4 shows that the 0x00 after 0x02 is not taken as that integer's
// payload.
TEST(FormStream, BooleanIsTrueOnlyForItsTrueTag) {
  const auto bytes = Bytes({0x09, 0x08, 0x02, 0x00});
  TReader reader(bytes);
  EXPECT_TRUE(reader.ReadBoolean());
  EXPECT_FALSE(reader.ReadBoolean());
  EXPECT_FALSE(reader.ReadBoolean());  // another tag is consumed and reads False
  EXPECT_EQ(reader.Position(), 3u);
}

// Each case reads with the operation named by `op` and must throw `EReadError` with exactly one of
// two texts. "Invalid property value" covers a tag of the wrong kind or an unknown tag. "Stream
// read error" covers input that ends early, including lengths that claim more bytes than remain.
TEST(FormStream, ReaderRefusesBadBytesWithItsTwoTexts) {
  enum Op { Integer, String, Value };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    Op op;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"integer with a string tag", Bytes({0x06, 0x01, 'a'}), Integer, "Invalid property value"},
      {"integer with the False tag", Bytes({0x08}), Integer, "Invalid property value"},
      {"string with an integer tag", Bytes({0x02, 0x01}), String, "Invalid property value"},
      {"unknown value tag", Bytes({0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Value, "Invalid property value"},
      {"end-of-list where a value belongs", Bytes({0x00}), Value, "Invalid property value"},
      {"empty input", Bytes({}), Value, "Stream read error"},
      {"int16 cut short", Bytes({0x03, 0x01}), Integer, "Stream read error"},
      {"int32 cut short", Bytes({0x04, 0x01, 0x02, 0x03}), Integer, "Stream read error"},
      {"short string cut short", Bytes({0x06, 0x05, 'a', 'b'}), String, "Stream read error"},
      // Lengths near 4 GB must be refused before anything is allocated.
      {"long string claiming 4 GB", Bytes({0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}), String, "Stream read error"},
      {"binary claiming 2 GB", Bytes({0x0A, 0x00, 0x00, 0x00, 0x80, 1, 2}), Value, "Stream read error"},
      {"list without its end", Bytes({0x01, 0x02, 0x01}), Value, "Stream read error"},
      {"set without its empty name", Bytes({0x0B, 0x01, 'a'}), Value, "Stream read error"},
  };
  // `ADD_FAILURE` is reached only when the read returns normally. Every case here must throw.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReader reader(c.bytes);
    try {
      if (c.op == Integer) reader.ReadInteger();
      if (c.op == String) reader.ReadString();
      if (c.op == Value) reader.ReadTypedValue();
      ADD_FAILURE() << "accepted";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The inputs are: nothing at all, a 3-byte prefix, bytes that start like a ZIP header, and a
// header that differs from the "TPF0" used by the valid streams in this file only in its fourth
// byte. `ReadFormTree` and `ReadRootComponent` must both refuse each of them.
TEST(FormStream, RefusesWhatIsNotAFormStream) {
  const std::vector<std::vector<uint8_t>> inputs = {Bytes({}), Bytes({'T', 'P', 'F'}),
                                                    Bytes({'P', 'K', 3, 4, 0, 0}),
                                                    Bytes({'T', 'P', 'F', '1', 1, 'T', 0, 0, 0})};
  for (const auto& input : inputs) {
    try {
      ReadFormTree(input);
      ADD_FAILURE() << "accepted";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find("not a form stream"), std::string::npos) << e.what();
    }
    TReader reader(input);
    EXPECT_THROW(reader.ReadRootComponent(nullptr), EReadError);
  }
}

// Each 0x01 opens a list inside the one before it, which gives 100000 levels with no end byte. The
// reader must throw `EReadError` instead of descending that far.
TEST(FormStream, DeepNestingIsRefusedNotRecursedInto) {
  std::vector<uint8_t> lists(100000, 0x01);
  TReader reader(lists);
  EXPECT_THROW(reader.ReadTypedValue(), EReadError);

  // Each appended group is one object header. Its properties end at once, and the next group then
  // opens as a child of it, so the objects nest 100000 deep and none is ever closed.
  std::vector<uint8_t> objects = {'T', 'P', 'F', '0'};
  for (int i = 0; i < 100000; ++i)
    objects.insert(objects.end(), {1, 'T', 0, 0});  // class "T", no name, no properties
  EXPECT_THROW(ReadFormTree(objects), EReadError);
}

// A root holding every value kind and one unnamed child is written, read back and compared
// property by property and in order. The tree is then written again.
TEST(FormStream, TreeKeepsEveryValueKindAndWritesTheSameBytes) {
  TFormObject root;
  root.ClassName = "TUnknownForm";
  root.Name = "Form1";
  root.Props = {
      {"Int", TValue::Integer(-5), 0},
      {"Str", TValue::String("a'b\r\n"), 0},
      {"Long", TValue::String(std::string(300, 'x')), 0},
      {"Ident", TValue::Ident("clBtnFace"), 0},
      {"Flag", TValue::Boolean(true), 0},
      {"Font.Style", TValue::SetOf({"fsBold", "fsItalic"}), 0},
      {"Empty", TValue::SetOf({}), 0},
      {"Data", TValue::Binary({0, 1, 2, 255}), 0},
      {"Items.Strings", TValue::List({TValue::String("*.*"), TValue::List({TValue::Integer(1)})}), 0},
  };
  TFormObject child;
  child.ClassName = "TUnknownControl";
  child.Name = "";
  root.Children.push_back(child);

  const std::vector<uint8_t> stream = WriteFormTree(root);
  const TFormObject back = ReadFormTree(stream);
  EXPECT_EQ(back.ClassName, root.ClassName);
  EXPECT_EQ(back.Name, root.Name);
  ASSERT_EQ(back.Props.size(), root.Props.size());
  for (size_t i = 0; i < root.Props.size(); ++i) {
    EXPECT_EQ(back.Props[i].Name, root.Props[i].Name);
    EXPECT_TRUE(back.Props[i].Value == root.Props[i].Value) << root.Props[i].Name;
  }
  ASSERT_EQ(back.Children.size(), 1u);
  EXPECT_EQ(back.Children[0].ClassName, "TUnknownControl");
  // Rewriting the tree that was read must give the same bytes again. This shows that reading
  // neither drops nor reorders anything.
  EXPECT_EQ(WriteFormTree(back), stream);
}

// A class that appends "len byte, bytes" after its end-of-list bytes.
class TRecordHolder : public TComponent {
  VLQ_PUBLISHED(TRecordHolder)
 public:
  // Registering this class must make the registry report `OwnState` as true, as the test below
  // checks.
  static constexpr bool kHasOwnState = true;
  explicit TRecordHolder(TComponent* owner) : TComponent(owner) {}
  // The base reads the properties and the end-of-list bytes first. Then one length byte is read,
  // `record` is resized to it, and that many raw bytes are read into it.
  void ReadState(TReader& reader) override {
    TComponent::ReadState(reader);
    record.resize(reader.ReadByte());
    reader.Read(record.data(), record.size());
  }
  // This mirrors `ReadState` step for step, so a record written here is read back with the same
  // length byte and bytes.
  void WriteState(TWriter& writer) override {
    TComponent::WriteState(writer);
    writer.WriteByte(static_cast<uint8_t>(record.size()));
    writer.Write(record.data(), record.size());
  }
  std::vector<uint8_t> record;
};

// The class publishes no properties of its own. It only names itself and links to `TComponent`'s
// info as its parent.
const TClassInfo& TRecordHolder::StaticClassInfo() {
  static const TClassInfo info =
      TPublisher<TRecordHolder>("TRecordHolder", &TComponent::StaticClassInfo()).Build();
  return info;
}

// The tree reader has to leave the bytes after `TRecordHolder`'s end-of-list bytes to that class.
// Here those bytes begin with a length byte of 7 followed by "TLabel" and 0, which would read as
// the header of another child object.
TEST(FormStream, TreeHandsOwnStateToTheClassThatWroteIt) {
  TClassRegistry::Register<TRecordHolder>();
  EXPECT_TRUE(TClassRegistry::Find("TRecordHolder")->OwnState);
  // Root (unknown class) holding: a record holder whose record starts with bytes that would read
  // as a class name of length 7, then an unknown sibling.
  std::vector<uint8_t> stream = {'T', 'P', 'F', '0', 5, 'T', 'R', 'o', 'o', 't', 1, 'R', 0};
  // 13 is the length of "TRecordHolder", and the object's name is "H".
  stream.insert(stream.end(), {13, 'T', 'R', 'e', 'c', 'o', 'r', 'd', 'H', 'o', 'l', 'd', 'e', 'r', 1, 'H'});
  // Tag is written as 0x02 0x07, the one-byte integer 7. The first 0 ends the properties and the
  // second ends the children.
  stream.insert(stream.end(), {3, 'T', 'a', 'g', 0x02, 0x07, 0, 0});  // Tag = 7, end, end
  const auto record = Bytes({7, 'T', 'L', 'a', 'b', 'e', 'l', 0});
  stream.insert(stream.end(), record.begin(), record.end());
  stream.insert(stream.end(), {4, 'T', 'S', 'i', 'b', 1, 'S', 0, 0});
  stream.push_back(0);  // root's children end

  // The root must have exactly two children, the holder and "TSib". If the record were parsed as
  // an object there would be a third. `OwnState` keeps all 8 record bytes, including the length
  // byte, and rewriting the tree must reproduce the whole stream.
  const TFormObject tree = ReadFormTree(stream);
  ASSERT_EQ(tree.Children.size(), 2u);
  EXPECT_EQ(tree.Children[0].ClassName, "TRecordHolder");
  ASSERT_EQ(tree.Children[0].Props.size(), 1u);
  EXPECT_EQ(tree.Children[0].Props[0].Name, "Tag");
  EXPECT_EQ(tree.Children[0].OwnState, record);
  EXPECT_EQ(tree.Children[1].ClassName, "TSib");
  EXPECT_EQ(WriteFormTree(tree), stream);
}

}  // namespace
}  // namespace vlq::test
