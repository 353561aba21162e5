#include "reports.h"

#include <iostream>
#include <string_view>
#include <type_traits>

#include "Err_Msgs.h"
#include "console.h"
#include "json.h"
#include "platform.h"
#include "words.h"

namespace vlqunzip {
namespace {

// A traced parameter, by its type.
void Field(JsonLine& line, const char* name, const std::string& value) {
  // A password never reaches a trace; whether one was given does.
  const bool secret = std::string_view(name) == "Password";
  line.Str(name, secret && !value.empty() ? "(hidden)" : value);
}
void Field(JsonLine& line, const char* name, bool value) {
  line.Bool(name, value);
}
void Field(JsonLine& line, const char* name, int32_t value) {
  line.Int(name, value);
  // An error code is traced with its text.
  if (std::string_view(name) == "ECode") line.Str("Message", vlq::ErrorText(value));
}
void Field(JsonLine& line, const char* name, uint8_t value) {
  line.Int(name, value);
}
void Field(JsonLine& line, const char* name, double value) {
  line.Num(name, value);
}
void Field(JsonLine& line, const char* name, float value) {
  line.Num(name, value, 7);
}
void Field(JsonLine& line, const char* name, vlq::TOverwriteMode value) {
  line.Str(name, value == vlq::omSkip ? "omSkip" : "omOverwrite");
}

template <typename... Args>
void Trace(const char* event, const std::array<const char*, sizeof...(Args)>& fields, const Args&... args) {
  JsonLine line;
  line.Str("event", event);
  size_t i = 0;
  (Field(line, fields[i++], args), ...);
  std::cout << line.Text() << '\n' << std::flush;
}

}  // namespace

template <typename... Args>
void Reporter::Handle(Event<Args...>& event, const char* name,
                      std::type_identity_t<std::array<const char*, sizeof...(Args)>> fields,
                      std::type_identity_t<std::function<void(Args...)>> person) {
  if (!Wanted(name)) return;
  event = [this, name, fields, person = std::move(person)](vlq::TObject*, Args... args) {
    if (o_.trace) Trace<std::decay_t<Args>...>(name, fields, args...);
    if (person) person(args...);
  };
}

void Reporter::Assign() {
  using std::string;
  Handle(zip_.OnActivate, "OnActivate", {});
  Handle(zip_.OnDeactivate, "OnDeactivate", {});
  Handle(zip_.OnBegin, "OnBegin", {"FN", "Count", "Extract"},
         [this](const string& FN, int32_t Count, bool&) { Begun(FN, Count); });
  Handle(zip_.OnRenameCompressedFile, "OnRenameCompressedFile", {"Filename"});
  Handle(zip_.OnEnd, "OnEnd", {"FN", "CRC_PASS"},
         [this](const string& FN, bool CRC_PASS) { Ended(FN, CRC_PASS); });
  Handle<const string&, vlq::TDateTime, vlq::TOverwriteMode&>(
      zip_.OnFileExists, "OnFileExists", {"FN", "FileDate", "OverwriteMode"},
      [this](const string& FN, vlq::TDateTime, vlq::TOverwriteMode& OverwriteMode) {
        OverwriteMode = broker_.AskOverwrite(job_, Shown(FN));
        if (OverwriteMode == vlq::omSkip && Talking()) Say("   skipped: " + Shown(FN));
      });
  Handle<const string&, const string&, const string&, int32_t>(
      zip_.OnError, "OnError", {"FN", "MsgEx", "VolumeID", "ECode"},
      [this](const string& FN, const string& MsgEx, const string&, int32_t ECode) {
        Error(FN, MsgEx, ECode);
      });
  // A test run nobody can answer goes on past an encrypted entry no
  // password fits, as that entry's own failure, and tests the rest.
  const bool nobodyToAsk =
      o_.mode == Mode::Test && !broker_.Interactive() && !o_.askPassword && !o_.askPasswords;
  if (!nobodyToAsk)
    Handle(zip_.OnGetPassword, "OnGetPassword", {"FN", "Password", "TryAgain"},
           [this](const string& FN, string& Password, bool& TryAgain) {
             broker_.AnswerPassword(job_, FN, Password, TryAgain);
           });
  Handle(zip_.OnGetZipFirstDisk, "OnGetZipFirstDisk", {"Cancel"},
         [this](bool& Cancel) { Cancel = !broker_.AskDisk("first", "", "the first disk of the set"); });
  Handle(zip_.OnGetZipLastDisk, "OnGetZipLastDisk", {"Cancel"},
         [this](bool& Cancel) { Cancel = !broker_.AskDisk("last", "", "the last disk of the set"); });
  Handle(zip_.OnGetZipNextDisk, "OnGetZipNextDisk", {"VolumeName", "Cancel"},
         [this](const string& VolumeName, bool& Cancel) {
           Cancel = !broker_.AskDisk("next", VolumeName, "disk " + VolumeName + " of the set");
         });
  Handle(zip_.OnCorruptZipHeader, "OnCorruptZipHeader", {"HeadFlag", "Cancel"},
         [this](uint8_t, bool& Cancel) { Cancel = o_.corruptHeader == CorruptHeader::Cancel; });
  Handle(zip_.OnElapsedTime, "OnElapsedTime", {"ElapsedTime"});
  // Always assigned: this is where a request to stop reaches the engine,
  // which then ends the entry it is writing and removes its file.
  const bool traced = Wanted("OnProgress");
  zip_.OnProgress = [this, traced](vlq::TObject*, uint8_t ProgressByFile, uint8_t ProgressByArchive) {
    if (CancelRequested()) zip_.SetAborted(true);
    if (!traced) return;
    if (o_.trace)
      Trace<uint8_t, uint8_t>("OnProgress", {"ProgressByFile", "ProgressByArchive"}, ProgressByFile,
                              ProgressByArchive);
    if (progress_)
      progress_();
    else
      screen_.Progress(entriesBegun_ - (inEntry_ ? 1 : 0),
                       static_cast<double>(screen_.TotalBytes()) * ProgressByArchive / 100.0);
  };
}

void Reporter::Begun(const std::string& FN, int32_t Count) {
  entriesBegun_ = Count;
  inEntry_ = true;
  entryFailed_ = false;
  entryName_ = Shown(FN);
}

void Reporter::Ended(const std::string& FN, bool CRC_PASS) {
  const std::string name = inEntry_ ? entryName_ : Shown(FN);
  const bool failedBefore = inEntry_ && entryFailed_;
  if (!CRC_PASS) {
    // An entry cut short by a signal is no failure of its data: its file
    // is gone, and the run says once that it was interrupted (a shared
    // run has one such entry per worker). A disk prompt answered with q
    // aborts too, but leaves the entry short: that one fails.
    if (!failedBefore && !CancelRequested()) Fail(name, PlainError(vlq::ecCrcFailed));
  } else if (Talking()) {
    Say(o_.mode == Mode::Test ? "    testing: " + name + "  OK" : " extracted: " + name);
  }
  inEntry_ = false;
}

void Reporter::Error(const std::string& FN, const std::string& MsgEx, int32_t ECode) {
  // A wrong answer to the password question is told as it happens (and
  // makes the run's status 1), but it is not yet the entry's failure:
  // the next answer may fit.
  if (ECode == vlq::ecInvalidPassword) {
    Put(true, "vlqunzip: " + Shown(FN) + ": " + PlainError(ECode));
    ++failures_;
    return;
  }
  // MsgEx says where: an offset, or the part of a set that is missing.
  std::string reason = PlainError(ECode);
  if (MsgEx.rfind("offset ", 0) == 0)
    reason += " (at " + MsgEx + ")";
  else if (!MsgEx.empty() && ECode != vlq::ecEventNotAssigned)
    reason += " (" + Shown(MsgEx) + ")";
  if (!inEntry_) {
    Fail(Shown(FN), reason);
    return;
  }
  if (entryFailed_) return;
  entryFailed_ = true;
  // A failure about another file than the entry's (a missing part of a set) names it.
  const std::string about = Shown(FN);
  if (!FN.empty() && about != entryName_) reason += " (" + about + ")";
  Fail(entryName_, reason);
}

void Reporter::Put(bool toStderr, std::string text) {
  if (kept_)
    kept_->push_back({toStderr, std::move(text)});
  else
    screen_.Print({toStderr, std::move(text)});
}

std::string Reporter::Shown(const std::string& FN) const {
  return Printable(ShownUnescaped(FN));
}

// A path the engine gave, as the user would write it: below the target
// folder as the -d argument plus the entry's own path, the archive as
// given, anything else in this platform's form.
std::string Reporter::ShownUnescaped(const std::string& FN) const {
  if (FN.empty()) return inEntry_ ? entryName_ : o_.archive;
  const std::string& dir = zip_.ExtractDir();
  if (!dir.empty() && FN.compare(0, dir.size(), dir) == 0) {
    const std::string rest = plat::NativeSeparators(FN.substr(dir.size()));
    if (o_.mode == Mode::Test || !o_.extractDir || o_.extractDir->empty()) return rest;
    const std::string& d = *o_.extractDir;
    const bool separated = d.back() == '/' || d.back() == '\\';
    return d + (separated ? "" : plat::NativeSeparators("\\")) + rest;
  }
  if (FN == zip_.ArchiveFile()) return o_.archive;
  if (FN[0] == '\\' || (FN.size() >= 2 && FN[1] == ':')) return plat::NativePathOf(FN);
  return plat::NativeSeparators(FN);
}

// One failure, once: an entry's first failure is its verdict, the rest of
// what the engine says about that entry follows from it.
void Reporter::Fail(const std::string& what, const std::string& reason) {
  const bool testLine = o_.mode == Mode::Test && !o_.quiet && !o_.trace;
  Put(!testLine,
      testLine ? "    testing: " + what + "  FAILED: " + reason : "vlqunzip: " + what + ": " + reason);
  ++failures_;
}

}  // namespace vlqunzip
