// vlqunzip: extracts ZIP archives with the installer's own engine.
//
// A thin host over TUnZIP: the command line sets the component's properties,
// every event the user asks for (all by default) gets a handler that traces
// it as one JSON line and, where the event asks something, answers from the
// options or from the console. Without --trace it prints one line per entry
// and, on a terminal, a progress bar.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Err_Msgs.h"
#include "cli_options.h"
#include "console.h"
#include "json.h"
#include "platform.h"
#include "vlqUnZIP.h"

namespace vlqunzip {
namespace {

using vlq::TObject;

const char* OverwriteModeName(vlq::TOverwriteMode m) {
  return m == vlq::omSkip ? "omSkip" : "omOverwrite";
}

class Host {
 public:
  Host(const CliOptions& o)
      : o_(o), interactive_(StdinIsTerminal()), bar_(!o.quiet && !o.trace && StdoutIsTerminal()) {}

  int Run() {
    zip_.SetZipCmntBufSize(o_.commentWindow);
    try {
      zip_.SetArchiveFile(SplitSetArchive(o_.archive, plat::FileExists));
    } catch (const std::exception& e) {
      return Raised(e.what());
    }
    if (o_.detect) {
      const vlq::TArchiveInfo& info = zip_.ArchiveInfo();
      std::cout << JsonLine()
                       .Str("ArcType", vlq::ArcTypeName(info.ArcType))
                       .Int("ArchiveStart", info.ArchiveStart)
                       .Int("ArchiveSize", info.ArchiveSize)
                       .Int("HeadFlag", info.HeadFlag)
                       .Text()
                << std::endl;
      return 0;
    }
    Configure();
    int32_t count = 0;
    try {
      count = zip_.Extract();
    } catch (const std::exception& e) {
      return Raised(e.what());
    }
    EndBar();
    if (o_.trace) {
      Emit(JsonLine().Str("event", "Result").Int("Count", count));
    } else if (!o_.quiet) {
      std::cout << count << (count == 1 ? " entry" : " entries") << " extracted"
                << (failures_ ? ", with errors" : "") << std::endl;
    }
    return failures_ ? 1 : 0;
  }

 private:
  int Raised(const std::string& message) {
    EndBar();
    if (o_.trace) Emit(JsonLine().Str("event", "Exception").Str("Message", message));
    std::cerr << "vlqunzip: " << o_.archive << ": " << message << std::endl;
    return 2;
  }

  bool Wanted(const char* event) const { return !o_.events || o_.events->count(event) != 0; }

  void Emit(const JsonLine& line) { std::cout << line.Text() << '\n' << std::flush; }

  void Configure() {
    zip_.SetExtractDir(EnginePath(o_.extractDir ? *o_.extractDir : plat::GetCurrentDir()));
    if (o_.patterns.empty()) {
      zip_.FileSpec()->Add("*.*");
    } else {
      for (const std::string& p : o_.patterns) zip_.FileSpec()->Add(p);
    }
    if (o_.overwrite != Overwrite::Ask) {
      zip_.SetConfirmOverwrites(false);
      zip_.SetOverwriteMode(o_.overwrite == Overwrite::Always ? vlq::omOverwrite : vlq::omSkip);
    }
    for (const std::string& p : o_.passwords) zip_.Passwords()->Add(p);
    if (o_.junkPaths) zip_.SetUseStoredDirs(false);
    if (o_.date) zip_.SetDateAttribute(*o_.date);
    if (o_.noAttributes) zip_.SetRestoreFileAttr(false);
    AssignEvents();
  }

  void AssignEvents() {
    if (Wanted("OnActivate"))
      zip_.OnActivate = [this](TObject*) {
        if (o_.trace) Emit(JsonLine().Str("event", "OnActivate"));
      };
    if (Wanted("OnDeactivate"))
      zip_.OnDeactivate = [this](TObject*) {
        if (o_.trace) Emit(JsonLine().Str("event", "OnDeactivate"));
      };
    if (Wanted("OnBegin"))
      zip_.OnBegin = [this](TObject*, const std::string& FN, int32_t Count, bool& Extract) {
        if (o_.trace)
          Emit(JsonLine().Str("event", "OnBegin").Str("FN", FN).Int("Count", Count).Bool("Extract", Extract));
      };
    if (Wanted("OnRenameCompressedFile"))
      zip_.OnRenameCompressedFile = [this](TObject*, std::string& Filename) {
        if (o_.trace) Emit(JsonLine().Str("event", "OnRenameCompressedFile").Str("Filename", Filename));
      };
    if (Wanted("OnEnd"))
      zip_.OnEnd = [this](TObject*, const std::string& FN, bool CRC_PASS) {
        if (o_.trace) Emit(JsonLine().Str("event", "OnEnd").Str("FN", FN).Bool("CRC_PASS", CRC_PASS));
        if (!CRC_PASS) ++failures_;
        if (Talking()) Say((CRC_PASS ? " extracted: " : " CRC error: ") + FN);
      };
    if (Wanted("OnFileExists"))
      zip_.OnFileExists = [this](TObject*, const std::string& FN, vlq::TDateTime FileDate,
                                 vlq::TOverwriteMode& OverwriteMode) {
        if (o_.trace)
          Emit(JsonLine()
                   .Str("event", "OnFileExists")
                   .Str("FN", FN)
                   .Num("FileDate", FileDate)
                   .Str("OverwriteMode", OverwriteModeName(OverwriteMode)));
        OverwriteMode = AskOverwrite(FN);
        if (OverwriteMode == vlq::omSkip && Talking()) Say("   skipped: " + FN);
      };
    if (Wanted("OnProgress"))
      zip_.OnProgress = [this](TObject*, uint8_t ProgressByFile, uint8_t ProgressByArchive) {
        if (o_.trace)
          Emit(JsonLine()
                   .Str("event", "OnProgress")
                   .Int("ProgressByFile", ProgressByFile)
                   .Int("ProgressByArchive", ProgressByArchive));
        DrawBar(ProgressByArchive);
      };
    if (Wanted("OnError"))
      zip_.OnError = [this](TObject*, const std::string& FN, const std::string& MsgEx,
                            const std::string& VolumeID, int32_t ECode) {
        const std::string message = vlq::ErrorText(ECode);
        if (o_.trace)
          Emit(JsonLine()
                   .Str("event", "OnError")
                   .Str("FN", FN)
                   .Str("MsgEx", MsgEx)
                   .Str("VolumeID", VolumeID)
                   .Int("ECode", ECode)
                   .Str("Message", message));
        ++failures_;
        EndBar();
        std::cerr << "vlqunzip: error " << ECode << ": " << message;
        if (!MsgEx.empty()) std::cerr << " (" << MsgEx << ")";
        if (!FN.empty()) std::cerr << ": " << FN;
        std::cerr << std::endl;
      };
    if (Wanted("OnGetPassword"))
      zip_.OnGetPassword = [this](TObject*, const std::string& FN, std::string& Password, bool& TryAgain) {
        if (o_.trace)
          Emit(JsonLine()
                   .Str("event", "OnGetPassword")
                   .Str("FN", FN)
                   .Str("Password", Masked(Password))
                   .Bool("TryAgain", TryAgain));
        AnswerPassword(FN, Password, TryAgain);
      };
    if (Wanted("OnGetZipFirstDisk"))
      zip_.OnGetZipFirstDisk = [this](TObject*, bool& Cancel) {
        if (o_.trace) Emit(JsonLine().Str("event", "OnGetZipFirstDisk").Bool("Cancel", Cancel));
        Cancel = !AskDisk("first", "", "the first disk of the set");
      };
    if (Wanted("OnGetZipLastDisk"))
      zip_.OnGetZipLastDisk = [this](TObject*, bool& Cancel) {
        if (o_.trace) Emit(JsonLine().Str("event", "OnGetZipLastDisk").Bool("Cancel", Cancel));
        Cancel = !AskDisk("last", "", "the last disk of the set");
      };
    if (Wanted("OnGetZipNextDisk"))
      zip_.OnGetZipNextDisk = [this](TObject*, const std::string& VolumeName, bool& Cancel) {
        if (o_.trace)
          Emit(JsonLine()
                   .Str("event", "OnGetZipNextDisk")
                   .Str("VolumeName", VolumeName)
                   .Bool("Cancel", Cancel));
        Cancel = !AskDisk("next", VolumeName, "disk " + VolumeName + " of the set");
      };
    if (Wanted("OnCorruptZipHeader"))
      zip_.OnCorruptZipHeader = [this](TObject*, uint8_t HeadFlag, bool& Cancel) {
        if (o_.trace)
          Emit(
              JsonLine().Str("event", "OnCorruptZipHeader").Int("HeadFlag", HeadFlag).Bool("Cancel", Cancel));
        Cancel = o_.corruptHeader == CorruptHeader::Cancel;
      };
    if (Wanted("OnElapsedTime"))
      zip_.OnElapsedTime = [this](TObject*, float ElapsedTime) {
        if (o_.trace) Emit(JsonLine().Str("event", "OnElapsedTime").Num("ElapsedTime", ElapsedTime, 7));
      };
  }

  // Whether human lines are printed; every event line is built only when it
  // will be printed, so a quiet run spends nothing on them per entry.
  bool Talking() const { return !o_.quiet && !o_.trace; }

  // One human line, above the progress bar.
  void Say(const std::string& line) {
    if (!Talking()) return;
    EndBar();
    std::cout << line << std::endl;
  }

  void DrawBar(int percent) {
    if (!bar_) return;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::cout << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << percent
              << "% " << std::flush;
    barShown_ = true;
  }

  void EndBar() {
    if (!barShown_) return;
    std::cout << "\r" << std::string(48, ' ') << "\r" << std::flush;
    barShown_ = false;
  }

  // A line from the console, or nullopt at its end.
  std::optional<std::string> Ask(const std::string& prompt, bool hideTyping = false) {
    EndBar();
    return ReadInputLine(prompt, hideTyping);
  }

  // What a trace shows of a password: whether there is one, never its bytes.
  static std::string Masked(const std::string& password) { return password.empty() ? "" : "(hidden)"; }

  vlq::TOverwriteMode AskOverwrite(const std::string& FN) {
    if (allAnswer_) return *allAnswer_;
    if (!interactive_) return vlq::omSkip;  // existing files are kept unless asked for
    for (;;) {
      const auto answer = Ask("replace " + FN + "? [y]es, [n]o, [A]ll, [N]one: ");
      if (!answer || *answer == "n") return vlq::omSkip;
      if (*answer == "y") return vlq::omOverwrite;
      if (*answer == "A") return *(allAnswer_ = vlq::omOverwrite);
      if (*answer == "N") return *(allAnswer_ = vlq::omSkip);
    }
  }

  void AnswerPassword(const std::string& FN, std::string& Password, bool& TryAgain) {
    if (o_.askPasswords) {
      if (nextAnswer_ < o_.askPasswords->size()) {
        Password = (*o_.askPasswords)[nextAnswer_++];
      } else {
        TryAgain = false;
      }
      return;
    }
    // On a terminal the user is asked; a script asks for the lines of its input
    // with --ask-password. Otherwise nobody could answer, and the run gives up.
    std::optional<std::string> answer;
    if (interactive_)
      answer = Ask("password for " + FN + " (empty to give up): ", true);
    else if (o_.askPassword)
      answer = ReadInputLine("", false);
    if (!answer || answer->empty()) {
      TryAgain = false;
    } else {
      Password = *answer;
    }
  }

  // Asks for a disk; true when it is in the drive. On the console Enter goes
  // on, "q" or the end of the input cancels; with --disk-script the script
  // changes the disk and its exit status answers.
  bool AskDisk(const std::string& prompt, const std::string& volume, const std::string& which) {
    if (o_.diskScript) {
      EndBar();
      std::cout << std::flush;
      std::vector<std::string> args{prompt};
      if (!volume.empty()) args.push_back(volume);
      return RunProgram(*o_.diskScript, args) == 0;
    }
    const auto answer = Ask("Insert " + which + " and press Enter (q to cancel): ");
    return answer && *answer != "q";
  }

  const CliOptions& o_;
  vlq::TUnZIP zip_;
  bool interactive_;
  bool bar_;
  bool barShown_ = false;
  int failures_ = 0;
  size_t nextAnswer_ = 0;
  std::optional<vlq::TOverwriteMode> allAnswer_;
};

}  // namespace
}  // namespace vlqunzip

int main(int argc, char** argv) {
  using namespace vlqunzip;
  CliOptions options;
  std::string error;
  if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::cerr << "vlqunzip: " << error << "\n" << UsageText();
    return 2;
  }
  // What the kernel shows of this process's command line is the argument
  // memory itself: the passwords given there stop showing from here on.
  for (size_t i : options.secretArgs) std::memset(argv[i + 1], 0, std::strlen(argv[i + 1]));
  if (options.help) {
    std::cout << UsageText();
    return 0;
  }
  return Host(options).Run();
}
