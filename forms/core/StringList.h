// Lists of 8-bit strings.
//
// TStrings is the interface a property of list type exposes (an extraction component's FileSpec and
// Passwords); TStringList is the plain vector-backed list behind it. In a form stream the lines are
// the defined property "Strings", a list of string values:
//   FileSpec.Strings = ( '*.*' )   ->   "FileSpec.Strings" 0x01 0x06 0x03 '*' '.' '*' 0x00
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"

namespace vlq {

class TStrings : public TPersistent {
  VLQ_PUBLISHED(TStrings)
 public:
  virtual int Count() const = 0;
  virtual const std::string& Get(int index) const = 0;
  virtual void Put(int index, const std::string& s) = 0;
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  const std::string& operator[](int index) const { return Get(index); }
  // Appends s; returns its index.
  int Add(const std::string& s);
  // Index of the first line equal to s (case-insensitive, as for names), -1 when none.
  int IndexOf(std::string_view s) const;
  // The lines, each followed by CR LF.
  std::string Text() const;
  // Replaces the lines by text split at CR LF, LF or CR; a final line break adds no empty line.
  void SetText(std::string_view text);
  bool Equals(const TStrings& other) const;

  // From another TStrings: copies the lines; anything else is refused.
  void Assign(const TPersistent& source) override;
  void DefineProperties(TFiler& filer) override;
};

class TStringList : public TStrings {
  VLQ_PUBLISHED(TStringList)
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}

  int Count() const override { return static_cast<int>(lines_.size()); }
  const std::string& Get(int index) const override;
  void Put(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

}  // namespace vlq
