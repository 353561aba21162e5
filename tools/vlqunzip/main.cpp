// vlqunzip: extracts ZIP archives with the installer's own engine.
//
// A thin host over TUnZIP: the command line sets the component's properties,
// every event the user asks for (all by default) gets a handler that traces
// it as one JSON line and, where the event asks something, answers from the
// options or from the console. Without --trace it prints one line per entry
// and, on a terminal, a progress bar. Listing walks the archive through the
// engine's List; testing is an extraction whose output discards the bytes
// after their CRC is taken, so every decoder and check runs as it would.
#include <cerrno>
#include <chrono>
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
#include "words.h"

namespace vlqunzip {
namespace {

using vlq::TObject;

const char* OverwriteModeName(vlq::TOverwriteMode m) {
  return m == vlq::omSkip ? "omSkip" : "omOverwrite";
}

// The engine with an output that can discard: in test mode no folder is
// made and no file is created, and what the decoders write is only taken
// into the CRC.
class Engine : public vlq::TUnZIP {
 public:
  bool discard = false;

 protected:
  bool OpenOutput(plat::File& output, const std::string& path, const std::string& entryName) override {
    return discard || TUnZIP::OpenOutput(output, path, entryName);
  }
  void CreateStoredFolder(const std::string& folderName) override {
    if (!discard) TUnZIP::CreateStoredFolder(folderName);
  }
  int32_t WriteBlock(plat::File& file, uint8_t* buffer, bool decipher, uint8_t crcKind,
                     int32_t count) override {
    if (!discard || &file != &output_) return TUnZIP::WriteBlock(file, buffer, decipher, crcKind, count);
    if (count <= 0) return 0;
    if (decipher && IsZipFamily()) DecipherBuffer(buffer, count);
    if (crcKind == vlq::kCrc32Kind) vlq::UpdateCrc32(buffer, static_cast<size_t>(count), RunningCrc);
    return count;
  }
};

// The entry count and bytes a progress line counts towards, from a listing of
// its own so that the run's events see nothing of it.
struct Totals {
  int64_t entries = 0;
  int64_t bytes = 0;
};

class Host {
 public:
  Host(const CliOptions& o)
      : o_(o),
        interactive_(StdinIsTerminal()),
        bar_(!o.quiet && !o.trace && o.mode != Mode::List && o.mode != Mode::Verbose && StdoutIsTerminal()) {}

  int Run() {
    zip_.SetZipCmntBufSize(o_.commentWindow);
    try {
      zip_.SetArchiveFile(SplitSetArchive(o_.archive, plat::FileExists));
    } catch (const std::exception& e) {
      return Raised(e);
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
    if (!o_.trace) {
      // Said in words before the engine says it by its code.
      if (zip_.ArcType() == vlq::atFileOpenErr) return CannotOpen();
      if (zip_.ArcType() == vlq::atUnknown || zip_.ArcType() == vlq::atUnsupported) {
        std::cerr << "vlqunzip: '" << o_.archive << "' is not a ZIP archive" << std::endl;
        return 2;
      }
    }
    Configure();
    if (o_.mode == Mode::List || o_.mode == Mode::Verbose) return List();
    if (bar_) totals_ = CountSelected();
    started_ = Clock::now();
    int32_t count = 0;
    try {
      count = zip_.Extract();
    } catch (const std::exception& e) {
      return Raised(e);
    }
    EndBar();
    const bool testing = o_.mode == Mode::Test;
    if (o_.trace) {
      Emit(JsonLine().Str("event", "Result").Int("Count", count));
    } else if (testing) {
      if (failures_)
        std::cout << failures_ << (failures_ == 1 ? " failure" : " failures") << " in '" << o_.archive << "'"
                  << std::endl;
      else if (!o_.quiet)
        std::cout << "No errors in " << count << (count == 1 ? " file" : " files") << " of '" << o_.archive
                  << "'" << std::endl;
    } else if (!o_.quiet) {
      std::cout << count << (count == 1 ? " entry" : " entries") << " extracted"
                << (failures_ ? ", with errors" : "") << std::endl;
    }
    return failures_ ? 1 : 0;
  }

 private:
  using Clock = std::chrono::steady_clock;

  int Raised(const std::exception& e) {
    EndBar();
    const auto* raised = dynamic_cast<const vlq::E_RAISE*>(&e);
    const int32_t code = raised ? raised->Code() : 0;
    if (o_.trace) Emit(JsonLine().Str("event", "Exception").Str("Message", e.what()));
    if (code == vlq::ecOpenError || code == vlq::ecFileNotFound) return CannotOpen();
    std::cerr << "vlqunzip: '" << o_.archive << "': " << (code ? PlainError(code) : e.what()) << std::endl;
    return 2;
  }

  // The system's own words for why the archive cannot be read.
  int CannotOpen() {
    errno = ENOENT;
    std::FILE* f = std::fopen(o_.archive.c_str(), "rb");
    const int err = errno;
    if (f) {
      // It opens, so it was too short or too strange for detection to read.
      std::fclose(f);
      std::cerr << "vlqunzip: '" << o_.archive << "' is not a ZIP archive" << std::endl;
      return 2;
    }
    std::cerr << "vlqunzip: cannot open '" << o_.archive << "': " << std::strerror(err) << std::endl;
    return 2;
  }

  bool Wanted(const char* event) const { return !o_.events || o_.events->count(event) != 0; }

  void Emit(const JsonLine& line) { std::cout << line.Text() << '\n' << std::flush; }

  void Configure() {
    if (o_.mode == Mode::Test) {
      // Nothing is written, so no existing file is asked about or touched.
      zip_.discard = true;
      zip_.SetExtractDir(EnginePath(plat::GetCurrentDir()));
      zip_.SetConfirmOverwrites(false);
      zip_.SetOverwriteMode(vlq::omOverwrite);
      zip_.SetRestoreFileAttr(false);
    } else {
      zip_.SetExtractDir(EnginePath(o_.extractDir ? *o_.extractDir : plat::GetCurrentDir()));
    }
    SelectEntries(zip_);
    if (o_.mode != Mode::Test && o_.overwrite != Overwrite::Ask) {
      zip_.SetConfirmOverwrites(false);
      zip_.SetOverwriteMode(o_.overwrite == Overwrite::Always ? vlq::omOverwrite : vlq::omSkip);
    }
    for (const std::string& p : o_.passwords) zip_.Passwords()->Add(p);
    if (o_.junkPaths) zip_.SetUseStoredDirs(false);
    if (o_.date) zip_.SetDateAttribute(*o_.date);
    if (o_.noAttributes) zip_.SetRestoreFileAttr(false);
    AssignEvents();
  }

  void SelectEntries(vlq::TUnZIP& zip) const {
    if (o_.patterns.empty()) {
      zip.FileSpec()->Add("*.*");
    } else {
      for (const std::string& p : o_.patterns) zip.FileSpec()->Add(p);
    }
  }

  Totals CountSelected() const {
    Totals totals;
    vlq::TUnZIP counter;
    try {
      counter.SetZipCmntBufSize(o_.commentWindow);
      counter.SetArchiveFile(o_.archive);
      SelectEntries(counter);
      counter.List([&](const vlq::TArchiveEntry& item, bool folder) {
        if (folder) return;
        ++totals.entries;
        totals.bytes += item.UncompressedSize;
      });
    } catch (const std::exception&) {
      // The run itself reports what is wrong with the archive.
    }
    return totals;
  }

  // -l and -v: one row per selected entry, then the totals.
  int List() {
    const bool verbose = o_.mode == Mode::Verbose;
    std::vector<std::string> rows;
    int64_t files = 0, size = 0, compressed = 0;
    char row[128];
    const auto sink = [&](const vlq::TArchiveEntry& item, bool folder) {
      std::string name = ShownRelative(item.Name);
      if (folder && !name.empty() && name.back() != '/' && name.back() != '\\') name += ShownRelative("\\");
      const bool encrypted = (item.GeneralFlag & vlq::gpEncrypted) != 0;
      // The encryption header is no part of the compressed data; leaving it
      // out gives the sizes and ratios unzip shows.
      const int64_t packed = encrypted && item.CompressedSize >= vlq::kEncryptionHeaderSize
                                 ? item.CompressedSize - vlq::kEncryptionHeaderSize
                                 : item.CompressedSize;
      if (verbose) {
        std::snprintf(row, sizeof row, "%10lld  %-7s %10lld %4s  %s %08x  %-3s  ",
                      static_cast<long long>(item.UncompressedSize),
                      MethodName(item.Method, item.GeneralFlag).c_str(), static_cast<long long>(packed),
                      RatioText(packed, item.UncompressedSize).c_str(), DosDateText(item.DosDateTime).c_str(),
                      static_cast<unsigned>(item.Crc32), encrypted ? "yes" : "no");
      } else {
        std::snprintf(row, sizeof row, "%10lld  %s   ", static_cast<long long>(item.UncompressedSize),
                      DosDateText(item.DosDateTime).c_str());
      }
      rows.push_back(row + name);
      ++files;
      size += item.UncompressedSize;
      compressed += packed;
    };
    try {
      zip_.List(sink);
    } catch (const std::exception& e) {
      return Raised(e);
    }
    if (o_.trace) {
      Emit(JsonLine().Str("event", "Result").Int("Count", files));
      return failures_ ? 1 : 0;
    }
    const char* rule = verbose ? "----------  ------- ---------- ----  ---------------- --------  ---  ----\n"
                               : "----------  ----------------   ----\n";
    if (!o_.quiet) {
      std::cout << "Archive: " << o_.archive << "\n"
                << (verbose ? "    Length  Method        Size Cmpr  Date       Time  CRC-32    Enc  Name\n"
                            : "    Length  Date       Time    Name\n")
                << rule;
    }
    for (const std::string& r : rows) std::cout << r << "\n";
    if (!o_.quiet) {
      std::cout << rule;
      if (verbose)
        std::snprintf(row, sizeof row, "%10lld          %10lld %4s  ", static_cast<long long>(size),
                      static_cast<long long>(compressed), RatioText(compressed, size).c_str());
      else
        std::snprintf(row, sizeof row, "%10lld  ", static_cast<long long>(size));
      std::cout << row << std::string(verbose ? 35 : 19, ' ') << files << (files == 1 ? " file" : " files")
                << "\n";
    }
    std::cout << std::flush;
    return failures_ ? 1 : 0;
  }

  // A path the engine gave, as the user would write it: below the target
  // folder as the -d argument plus the entry's own path, the archive as
  // given, anything else in this platform's form.
  std::string Shown(const std::string& FN) const {
    if (FN.empty()) return inEntry_ ? entryName_ : o_.archive;
    const std::string& dir = zip_.ExtractDir();
    if (!dir.empty() && FN.compare(0, dir.size(), dir) == 0) {
      const std::string rest = ShownRelative(FN.substr(dir.size()));
      if (o_.mode == Mode::Test || !o_.extractDir || o_.extractDir->empty()) return rest;
      const std::string& d = *o_.extractDir;
      const bool separated = d.back() == '/' || d.back() == '\\';
      return d + (separated ? "" : ShownRelative("\\")) + rest;
    }
    if (FN == zip_.ArchiveFile()) return o_.archive;
    if (FN[0] == '\\' || (FN.size() >= 2 && FN[1] == ':')) return ShownPath(FN);
    return ShownRelative(FN);
  }

  // One failure, once: an entry's first failure is its verdict, the rest of
  // what the engine says about that entry follows from it.
  void Fail(const std::string& what, const std::string& reason) {
    ++failures_;
    EndBar();
    if (o_.mode == Mode::Test && !o_.quiet && !o_.trace)
      std::cout << "    testing: " << what << "  FAILED: " << reason << std::endl;
    else
      std::cerr << "vlqunzip: " << what << ": " << reason << std::endl;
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
        entriesBegun_ = Count;
        inEntry_ = true;
        entryFailed_ = false;
        entryName_ = Shown(FN);
      };
    if (Wanted("OnRenameCompressedFile"))
      zip_.OnRenameCompressedFile = [this](TObject*, std::string& Filename) {
        if (o_.trace) Emit(JsonLine().Str("event", "OnRenameCompressedFile").Str("Filename", Filename));
      };
    if (Wanted("OnEnd"))
      zip_.OnEnd = [this](TObject*, const std::string& FN, bool CRC_PASS) {
        if (o_.trace) Emit(JsonLine().Str("event", "OnEnd").Str("FN", FN).Bool("CRC_PASS", CRC_PASS));
        const std::string name = inEntry_ ? entryName_ : Shown(FN);
        const bool failedBefore = inEntry_ && entryFailed_;
        inEntry_ = false;
        if (!CRC_PASS) {
          if (!failedBefore) Fail(name, PlainError(vlq::ecCrcFailed));
        } else if (Talking()) {
          Say((o_.mode == Mode::Test ? "    testing: " + name + "  OK" : " extracted: " + name));
        }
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
        if (OverwriteMode == vlq::omSkip && Talking()) Say("   skipped: " + Shown(FN));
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
        if (o_.trace)
          Emit(JsonLine()
                   .Str("event", "OnError")
                   .Str("FN", FN)
                   .Str("MsgEx", MsgEx)
                   .Str("VolumeID", VolumeID)
                   .Int("ECode", ECode)
                   .Str("Message", vlq::ErrorText(ECode)));
        // A wrong answer to the password question is told as it happens (and
        // makes the run's status 1), but it is not yet the entry's failure:
        // the next answer may fit.
        if (ECode == vlq::ecInvalidPassword) {
          ++failures_;
          EndBar();
          std::cerr << "vlqunzip: " << Shown(FN) << ": " << PlainError(ECode) << std::endl;
          return;
        }
        // MsgEx says where: an offset, or the part of a set that is missing.
        std::string reason = PlainError(ECode);
        if (MsgEx.rfind("offset ", 0) == 0)
          reason += " (at " + MsgEx + ")";
        else if (!MsgEx.empty() && ECode != vlq::ecEventNotAssigned)
          reason += " (" + Shown(MsgEx) + ")";
        if (inEntry_) {
          if (entryFailed_) return;
          entryFailed_ = true;
          // A failure about another file than the entry's (a missing part of a set) names it.
          const std::string about = Shown(FN);
          if (!FN.empty() && about != entryName_) reason += " (" + about + ")";
          Fail(entryName_, reason);
        } else {
          Fail(Shown(FN), reason);
        }
      };
    // A test run nobody can answer goes on past an encrypted entry no
    // password fits, as that entry's own failure, and tests the rest.
    const bool nobodyToAsk = o_.mode == Mode::Test && !interactive_ && !o_.askPassword && !o_.askPasswords;
    if (Wanted("OnGetPassword") && !nobodyToAsk)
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

  // The progress line: entries done of all, bytes and rate. It waits a second
  // so that short runs leave no trace of it, and is redrawn at most ten
  // times a second, since a terminal that scrolls slowly would set the pace.
  void DrawBar(int percent) {
    if (!bar_) return;
    const Clock::time_point now = Clock::now();
    if (now - started_ < std::chrono::seconds(1) || now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    constexpr int kWidth = 24;
    const int filled = percent * kWidth / 100;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double bytes = static_cast<double>(totals_.bytes) * percent / 100.0;
    std::string line = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                       std::to_string(entriesBegun_ - (inEntry_ ? 1 : 0)) + "/" +
                       std::to_string(totals_.entries) + " files, " + BytesText(bytes) + ", " +
                       BytesText(bytes / seconds) + "/s";
    const size_t width = line.size();
    if (width < barWidth_) line += std::string(barWidth_ - width, ' ');
    barWidth_ = width;
    std::cout << line << std::flush;
    barShown_ = true;
  }

  void EndBar() {
    if (!barShown_) return;
    std::cout << "\r" << std::string(barWidth_, ' ') << "\r" << std::flush;
    barShown_ = false;
    barWidth_ = 0;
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
  Engine zip_;
  bool interactive_;
  bool bar_;
  bool barShown_ = false;
  size_t barWidth_ = 0;
  Totals totals_;
  Clock::time_point started_;
  Clock::time_point lastDrawn_;
  int failures_ = 0;
  int32_t entriesBegun_ = 0;
  // The entry between OnBegin and OnEnd: its name as shown, and whether its
  // failure has been told.
  bool inEntry_ = false;
  bool entryFailed_ = false;
  std::string entryName_;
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
    std::cerr << "vlqunzip: " << error << "; try 'vlqunzip --help'" << std::endl;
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
