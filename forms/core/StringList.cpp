/*
 * Implements the list behaviour shared by every TStrings on top of its virtual primitives, plus
 * TStringList, which keeps the lines in a vector. Add, IndexOf, Text, SetText, Equals, Assign and
 * the streamed "Strings" property reach the lines only through Count, Get, Insert and Clear, so
 * any subclass that supplies those primitives inherits all of them.
 */
#include "StringList.h"

#include <stdexcept>

#include "FormStream.h"

namespace vlq {

const TClassInfo& TStrings::StaticClassInfo() {
  static const TClassInfo info{"TStrings", &TPersistent::StaticClassInfo(), {}};
  return info;
}

const TClassInfo& TStringList::StaticClassInfo() {
  static const TClassInfo info{"TStringList", &TStrings::StaticClassInfo(), {}};
  return info;
}

// Inserting at Count() appends, which TStringList::Insert accepts as the one index past the end.
int TStrings::Add(const std::string& s) {
  const int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i) {
    if (SameText(Get(i), s)) return i;
  }
  return -1;
}

std::string TStrings::Text() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    text += Get(i);
    text += "\r\n";
  }
  return text;
}

// Example: "a\r\nb\n" gives "a" and "b", because the CR LF pair is skipped as one break and the
// loop stops once start reaches the end. "a\n\nb" gives "a", "", "b", and empty text leaves the
// list empty.
void TStrings::SetText(std::string_view text) {
  Clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    Add(std::string(text.substr(start, end - start)));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

// Unlike IndexOf, this compares exactly, case included.
bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    if (Get(i) != other.Get(i)) return false;
  }
  return true;
}

void TStrings::Assign(const TPersistent& source) {
  const auto* list = dynamic_cast<const TStrings*>(&source);
  if (list == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  // Without this return, Clear would empty the source before it was copied.
  if (list == this) return;
  Clear();
  for (int i = 0; i < list->Count(); ++i) Add(list->Get(i));
}

void TStrings::DefineProperties(TFiler& filer) {
  filer.DefineProperty(
      "Strings",
      [this](TReader& r) {
        r.ReadListBegin();
        // The lines read from the stream replace any the list already holds.
        Clear();
        while (!r.EndOfList()) Add(r.ReadString());
        r.ReadListEnd();
      },
      [this](TWriter& w) {
        w.WriteListBegin();
        for (int i = 0; i < Count(); ++i) w.WriteString(Get(i));
        w.WriteListEnd();
      },
      Count() > 0);
}

const std::string& TStringList::Get(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return lines_[static_cast<size_t>(index)];
}

void TStringList::Put(int index, const std::string& s) {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  lines_[static_cast<size_t>(index)] = s;
}

// Here the index may equal Count() to append, unlike Get, Put and Delete.
void TStringList::Insert(int index, const std::string& s) {
  if (index < 0 || index > Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  lines_.insert(lines_.begin() + index, s);
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  lines_.erase(lines_.begin() + index);
}

}  // namespace vlq
