// vlqunzip: extracts ZIP archives with the installer's own engine.
//
// A thin host over TUnZIP: the command line sets the component's properties,
// every event the user asks for (all by default) gets a handler that traces
// it as one JSON line and, where the event asks something, answers from the
// options or from the console. Without --trace it prints one line per entry
// and, on a terminal, a progress bar. Listing walks the archive through the
// engine's List; testing is an extraction whose output discards the bytes
// after their CRC is taken, so every decoder and check runs as it would.
//
// Extraction and testing run on several threads (--jobs; one per usable
// processor by default). A listing plans the run (plan.h); each worker is an
// engine component of its own on a thread of its own that walks the whole
// archive and passes over (TakesEntry, before any event) the entries another
// worker owns. So every check of the walk (overlapping entries, the free-space
// test, the names that would leave the target folder) runs as in a serial run.
// What a worker has to say about an entry is kept with that entry and printed
// by the main thread in archive order; what the walk itself reports is the same
// in every worker and is taken from the first. Lines, their order and the exit
// status are a serial run's. Runs that are traced, that may ask a person
// something, or that read a spanned set run serially.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Err_Msgs.h"
#include "cli_options.h"
#include "console.h"
#include "json.h"
#include "plan.h"
#include "platform.h"
#include "vlqGbls.h"
#include "vlqUnZIP.h"
#include "words.h"

namespace vlqunzip {
namespace {

using vlq::TObject;
using Clock = std::chrono::steady_clock;

const char* OverwriteModeName(vlq::TOverwriteMode m) {
  return m == vlq::omSkip ? "omSkip" : "omOverwrite";
}

// The engine with an output that can discard: in test mode no folder is
// made and no file is created, and what the decoders write is only taken
// into the CRC. A worker of a parallel run also decides, for each entry the
// walk reaches, whether it is its own, makes only its own folder entries, and
// counts the bytes it writes.
class Engine : public vlq::TUnZIP {
 public:
  bool discard = false;
  std::function<bool(const vlq::TArchiveEntry& item, const std::string& storedName)> takes;
  std::function<bool(const std::string& folderPath)> ownsFolder;
  std::atomic<int64_t> written{0};

 protected:
  bool TakesEntry(const vlq::TArchiveEntry& item, const std::string& storedName) override {
    return !takes || takes(item, storedName);
  }
  bool OpenOutput(plat::File& output, const std::string& path, const std::string& entryName) override {
    return discard || TUnZIP::OpenOutput(output, path, entryName);
  }
  void CreateStoredFolder(const std::string& folderName) override {
    if (discard || (ownsFolder && !ownsFolder(folderName))) return;
    TUnZIP::CreateStoredFolder(folderName);
  }
  int32_t WriteBlock(plat::File& file, uint8_t* buffer, bool decipher, uint8_t crcKind,
                     int32_t count) override {
    if (&file == &output_ && count > 0)
      written.store(written.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
    if (!discard || &file != &output_) return TUnZIP::WriteBlock(file, buffer, decipher, crcKind, count);
    if (count <= 0) return 0;
    if (decipher && IsZipFamily()) DecipherBuffer(buffer, count);
    if (crcKind == vlq::kCrc32Kind) vlq::UpdateCrc32(buffer, static_cast<size_t>(count), RunningCrc);
    return count;
  }
};

// A line for the console.
struct Line {
  bool toStderr = false;
  std::string text;
};

// What a parallel run shares between its workers and the main thread.
//
// The walk of every worker reaches the same entries in the same order; the
// n-th entry reached is step n (from 1). Slot n keeps the lines of entry n,
// written by its owner, then the lines the walk reports before entry n + 1
// (slot 0: before the first), written by worker 0. The owner marks a slot done
// when its walk moves past the entry; worker 0 publishes how far its walk has
// come. The main thread prints slot n when both are past it.
struct Team {
  struct Slot {
    std::vector<Line> entry;
    std::vector<Line> walk;
    std::atomic<bool> done{false};
  };

  Team(const Plan& p, int32_t steps)
      : plan(p),
        owners(new std::atomic<int>[static_cast<size_t>(p.Groups())]),
        slots(new Slot[static_cast<size_t>(steps) + 1]),
        slotCount(steps + 1) {
    for (int32_t g = 0; g < p.Groups(); ++g) owners[static_cast<size_t>(g)].store(p.FixedOwner(g));
  }

  // Who writes the entries of a group: its fixed owner, else the first worker
  // to ask. An entry of no listed group (-1) goes to worker 0.
  int OwnerOf(int32_t g, int asking) {
    if (g < 0) return 0;
    std::atomic<int>& owner = owners[static_cast<size_t>(g)];
    int current = owner.load(std::memory_order_acquire);
    if (current == Plan::kUnowned &&
        owner.compare_exchange_strong(current, asking, std::memory_order_acq_rel))
      return asking;
    return current;
  }

  Slot& At(int32_t step) { return slots[static_cast<size_t>(step < slotCount ? step : slotCount - 1)]; }

  // Only a worker that ends wakes the main thread; it looks at the slots
  // every few hundredths of a second in between.
  void Wake() { ready.notify_one(); }

  const Plan& plan;
  std::unique_ptr<std::atomic<int>[]> owners;
  std::unique_ptr<Slot[]> slots;
  int32_t slotCount;
  // Slots below this hold all of worker 0's walk lines.
  std::atomic<int32_t> walkedPast{0};
  std::atomic<int> finished{0};
  std::mutex wakeLock;
  std::condition_variable ready;
};

class Host;

// One engine and its handlers: the whole run when serial, one worker's share
// when parallel.
class Extraction {
 public:
  Extraction(Host& host, const CliOptions& o, Team* team = nullptr, int index = 0)
      : host_(host), o_(o), team_(team), index_(index) {}

  Engine& Zip() { return zip_; }
  const Engine& Zip() const { return zip_; }
  int Failures() const { return failures_; }

  // Sets the component up as the options say (the archive is already set).
  void Configure();
  // A worker's part: run as its thread. Sets count, or raised when Extract raised.
  void RunShare();

  int32_t count = 0;
  std::exception_ptr raised;

 private:
  void AssignEvents();
  bool Takes(const vlq::TArchiveEntry& item, const std::string& storedName);
  bool OwnsFolder(const std::string& folderName);
  std::string Shown(const std::string& FN) const;
  bool Talking() const { return !o_.quiet && !o_.trace; }
  void Emit(const JsonLine& line) { std::cout << line.Text() << '\n' << std::flush; }
  // Hands a line on: to the console when serial; kept in its slot when a
  // worker says it about its own entry, or (worker 0 only) about the walk.
  // False when the line is dropped: another worker's, or the walk's in a
  // worker other than the first.
  bool Put(bool aboutEntry, bool toStderr, std::string text);
  void Say(const std::string& line, bool aboutEntry = true) { Put(aboutEntry, false, line); }
  void Fail(const std::string& what, const std::string& reason);

  Host& host_;
  const CliOptions& o_;
  Team* team_;
  int index_;
  Engine zip_;
  int failures_ = 0;
  int32_t entriesBegun_ = 0;
  // The entry between OnBegin and OnEnd: its name as shown, and whether its
  // failure has been told.
  bool inEntry_ = false;
  bool entryFailed_ = false;
  std::string entryName_;
  // A worker's place in the walk: the step reached (the entries the walk has
  // come to, whoever takes them), and whether it is its own.
  int32_t step_ = 0;
  bool owned_ = true;
};

class Host {
 public:
  explicit Host(const CliOptions& o)
      : o_(o),
        interactive_(StdinIsTerminal()),
        bar_(!o.quiet && !o.trace && o.mode != Mode::List && o.mode != Mode::Verbose && StdoutIsTerminal()),
        serial_(*this, o) {}

  int Run() {
    vlq::TUnZIP& zip = serial_.Zip();
    zip.SetZipCmntBufSize(o_.commentWindow);
    try {
      zip.SetArchiveFile(SplitSetArchive(o_.archive, plat::FileExists));
    } catch (const std::exception& e) {
      return Raised(e);
    }
    if (o_.detect) {
      const vlq::TArchiveInfo& info = zip.ArchiveInfo();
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
      if (zip.ArcType() == vlq::atFileOpenErr) return CannotOpen();
      if (zip.ArcType() == vlq::atUnknown || zip.ArcType() == vlq::atUnsupported) {
        std::cerr << "vlqunzip: '" << o_.archive << "' is not a ZIP archive" << std::endl;
        return 2;
      }
    }
    serial_.Configure();
    if (o_.mode == Mode::List || o_.mode == Mode::Verbose) return List();
    // From here on a Ctrl+C lets the entry being written be removed before
    // the run ends; detection and listing write nothing and just end.
    CatchCancelRequests();
    int workers = MayShare() ? o_.jobs.value_or(UsableProcessors()) : 1;
    std::vector<PlanEntry> planned;
    if (workers > 1 || bar_) workers = Survey(planned, workers);
    started_ = Clock::now();
    int32_t count = 0;
    int failures = 0;
    if (workers > 1) {
      const int status = Share(planned, workers, count, failures);
      if (status != 0) return status;
    } else {
      try {
        count = zip.Extract();
      } catch (const std::exception& e) {
        return Raised(e);
      }
      failures = serial_.Failures();
    }
    EndBar();
    const bool testing = o_.mode == Mode::Test;
    if (o_.trace) {
      std::cout << JsonLine().Str("event", "Result").Int("Count", count).Text() << '\n' << std::flush;
    } else if (CancelRequested()) {
      std::cerr << "vlqunzip: interrupted" << std::endl;
    } else if (testing) {
      if (failures)
        std::cout << failures << (failures == 1 ? " failure" : " failures") << " in '" << o_.archive << "'"
                  << std::endl;
      else if (!o_.quiet)
        std::cout << "No errors in " << count << (count == 1 ? " file" : " files") << " of '" << o_.archive
                  << "'" << std::endl;
    } else if (!o_.quiet) {
      std::cout << count << (count == 1 ? " entry" : " entries") << " extracted"
                << (failures ? ", with errors" : "") << std::endl;
    }
    if (CancelRequested()) return CancelledStatus();
    return failures ? 1 : 0;
  }

  // --- What the extractions ask of the console (serial runs only ask). ---

  void Print(const Line& line) {
    EndBar();
    (line.toStderr ? std::cerr : std::cout) << line.text << std::endl;
  }

  // The progress line: entries done of all, bytes and rate. It waits a second
  // so that short runs leave no trace of it, and is redrawn at most ten
  // times a second, since a terminal that scrolls slowly would set the pace.
  void DrawBar(int64_t entriesDone, double bytesDone) {
    if (!bar_) return;
    const Clock::time_point now = Clock::now();
    if (now - started_ < std::chrono::seconds(1) || now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    constexpr int kWidth = 24;
    const int percent = totals_.bytes > 0 ? static_cast<int>(bytesDone * 100.0 / totals_.bytes) : 0;
    const int filled = std::min(percent, 100) * kWidth / 100;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    std::string line = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                       std::to_string(entriesDone) + "/" + std::to_string(totals_.entries) + " files, " +
                       BytesText(bytesDone) + ", " + BytesText(bytesDone / seconds) + "/s";
    const size_t width = line.size();
    if (width < barWidth_) line += std::string(barWidth_ - width, ' ');
    barWidth_ = width;
    std::cout << line << std::flush;
    barShown_ = true;
  }
  double TotalBytes() const { return static_cast<double>(totals_.bytes); }

  void EndBar() {
    if (!barShown_) return;
    std::cout << "\r" << std::string(barWidth_, ' ') << "\r" << std::flush;
    barShown_ = false;
    barWidth_ = 0;
  }

  bool Interactive() const { return interactive_; }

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

 private:
  // The entry count and bytes a progress line counts towards.
  struct Totals {
    int64_t entries = 0;
    int64_t bytes = 0;
  };

  int Raised(const std::exception& e) {
    EndBar();
    const auto* raised = dynamic_cast<const vlq::E_RAISE*>(&e);
    const int32_t code = raised ? raised->Code() : 0;
    if (o_.trace)
      std::cout << JsonLine().Str("event", "Exception").Str("Message", e.what()).Text() << '\n' << std::flush;
    if (code == vlq::ecOpenError || code == vlq::ecFileNotFound) return CannotOpen();
    std::cerr << "vlqunzip: '" << o_.archive << "': " << (code ? PlainError(code) : e.what()) << std::endl;
    return 2;
  }

  // The system's own words for why the archive cannot be read.
  int CannotOpen() {
    // A FIFO would keep fopen waiting for a writer; what is no regular file is named as such.
    struct stat st;
    if (::stat(o_.archive.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      std::cerr << "vlqunzip: '" << o_.archive << "' is "
                << (S_ISDIR(st.st_mode) ? "a folder" : "no regular file") << ", not a ZIP archive"
                << std::endl;
      return 2;
    }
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

  // Whether the run may be shared among workers before the archive is
  // listed: not when it is traced (the events of one engine, in order), when a
  // person may be asked whether to replace a file, or for a spanned set
  // (one drive, disks in turn).
  bool MayShare() const {
    if (o_.mode != Mode::Extract && o_.mode != Mode::Test) return false;
    if (o_.trace || o_.events || o_.jobs == 1) return false;
    if (serial_.Zip().ArcType() == vlq::atZipMV || o_.diskScript) return false;
    return !(o_.mode == Mode::Extract && o_.overwrite == Overwrite::Ask && interactive_);
  }

  // Lists the selected entries, from a listing of its own so that the run's
  // events see nothing of it: their totals for the progress line and, for a
  // shared run, their output keys. Returns how many workers the run takes:
  // 1 when an encrypted entry could lead to a password question, whose
  // answers and whose giving up follow archive order.
  int Survey(std::vector<PlanEntry>& planned, int workers) {
    Engine lister;
    bool encrypted = false;
    try {
      lister.SetZipCmntBufSize(o_.commentWindow);
      lister.SetArchiveFile(serial_.Zip().ArchiveFile());
      lister.SetExtractDir(serial_.Zip().ExtractDir());
      SelectEntries(lister);
      const std::string& dir = lister.ExtractDir();
      const bool storedDirs = !o_.junkPaths;
      lister.List([&](const vlq::TArchiveEntry& item, bool folder) {
        if (folder) {
          // Folders are only made with their stored paths, and never in a test.
          if (storedDirs && o_.mode != Mode::Test)
            planned.push_back(
                {PathKey(vlq::BuildEntryPath(dir, vlq::AddTrailingBackslash(item.Name), true), FoldPathKey),
                 true, 0});
          return;
        }
        ++totals_.entries;
        totals_.bytes += item.UncompressedSize;
        encrypted = encrypted || (item.GeneralFlag & vlq::gpEncrypted) != 0;
        planned.push_back({PathKey(vlq::BuildEntryPath(dir, item.Name, storedDirs), FoldPathKey), false,
                           EntryCost(item.UncompressedSize, item.Method == vlq::kMethodStored),
                           item.LocalHeaderOffset});
      });
    } catch (const std::exception&) {
      // The run itself reports what is wrong with the archive.
      return 1;
    }
    // Nobody is asked in a test nobody can answer: the entry fails and the test goes on.
    const bool nobodyToAsk = o_.mode == Mode::Test && !interactive_ && !o_.askPassword && !o_.askPasswords;
    if (encrypted && !nobodyToAsk) return 1;
    return totals_.entries > 1 ? static_cast<int>(std::min<int64_t>(workers, totals_.entries)) : 1;
  }

  // The shared run: workers on threads of their own, the main thread printing
  // each entry's lines as soon as every line before them is known.
  int Share(std::vector<PlanEntry>& planned, int workers, int32_t& count, int& failures) {
    const Plan plan(std::move(planned), workers);
    Team team(plan, static_cast<int32_t>(totals_.entries));
    std::vector<std::unique_ptr<Extraction>> crew;
    for (int w = 0; w < workers; ++w) {
      crew.push_back(std::make_unique<Extraction>(*this, o_, &team, w));
      Extraction& x = *crew.back();
      x.Zip().SetZipCmntBufSize(o_.commentWindow);
      try {
        x.Zip().SetArchiveFile(serial_.Zip().ArchiveFile());
      } catch (const std::exception& e) {
        return Raised(e);
      }
      x.Configure();
    }
    std::vector<std::thread> threads;
    for (auto& x : crew) threads.emplace_back([&x] { x->RunShare(); });

    int32_t printed = 0;  // slots printed
    const auto printReady = [&](bool all) {
      for (; printed < team.slotCount; ++printed) {
        Team::Slot& slot = team.slots[static_cast<size_t>(printed)];
        if (!all && (printed >= team.walkedPast.load(std::memory_order_acquire) ||
                     (printed > 0 && !slot.done.load(std::memory_order_acquire))))
          break;
        for (const Line& line : slot.entry) Print(line);
        for (const Line& line : slot.walk) Print(line);
        slot.entry.clear();
        slot.walk.clear();
        slot.entry.shrink_to_fit();
        slot.walk.shrink_to_fit();
      }
    };
    while (team.finished.load(std::memory_order_acquire) < workers) {
      {
        std::unique_lock lock(team.wakeLock);
        team.ready.wait_for(lock, std::chrono::milliseconds(20));
      }
      printReady(false);
      if (bar_) {
        double bytes = 0;
        for (auto& x : crew) bytes += static_cast<double>(x->Zip().written.load(std::memory_order_relaxed));
        DrawBar(printed > 0 ? printed - 1 : 0, std::min(bytes, TotalBytes()));
      }
    }
    for (std::thread& t : threads) t.join();
    printReady(true);
    count = 0;
    failures = 0;
    for (auto& x : crew) {
      if (x->raised) {
        try {
          std::rethrow_exception(x->raised);
        } catch (const std::exception& e) {
          return Raised(e);
        }
      }
      count += x->count;
      failures += x->Failures();
    }
    return 0;
  }

  void SelectEntries(vlq::TUnZIP& zip) const {
    if (o_.patterns.empty()) {
      zip.FileSpec()->Add("*.*");
    } else {
      for (const std::string& p : o_.patterns) zip.FileSpec()->Add(p);
    }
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
      serial_.Zip().List(sink);
    } catch (const std::exception& e) {
      return Raised(e);
    }
    const int failures = serial_.Failures();
    if (o_.trace) {
      std::cout << JsonLine().Str("event", "Result").Int("Count", files).Text() << '\n' << std::flush;
      return failures ? 1 : 0;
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
    return failures ? 1 : 0;
  }

  // A line from the console, or nullopt at its end.
  std::optional<std::string> Ask(const std::string& prompt, bool hideTyping = false) {
    EndBar();
    return ReadInputLine(prompt, hideTyping);
  }

  const CliOptions& o_;
  bool interactive_;
  bool bar_;
  bool barShown_ = false;
  size_t barWidth_ = 0;
  Totals totals_;
  Clock::time_point started_;
  Clock::time_point lastDrawn_;
  size_t nextAnswer_ = 0;
  std::optional<vlq::TOverwriteMode> allAnswer_;
  Extraction serial_;
};

void Extraction::Configure() {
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
  if (o_.patterns.empty()) {
    zip_.FileSpec()->Add("*.*");
  } else {
    for (const std::string& p : o_.patterns) zip_.FileSpec()->Add(p);
  }
  if (o_.mode != Mode::Test && o_.overwrite != Overwrite::Ask) {
    zip_.SetConfirmOverwrites(false);
    zip_.SetOverwriteMode(o_.overwrite == Overwrite::Always ? vlq::omOverwrite : vlq::omSkip);
  }
  for (const std::string& p : o_.passwords) zip_.Passwords()->Add(p);
  if (o_.junkPaths) zip_.SetUseStoredDirs(false);
  if (o_.date) zip_.SetDateAttribute(*o_.date);
  if (o_.noAttributes) zip_.SetRestoreFileAttr(false);
  if (team_) {
    zip_.takes = [this](const vlq::TArchiveEntry& item, const std::string& storedName) {
      return Takes(item, storedName);
    };
    zip_.ownsFolder = [this](const std::string& folderName) { return OwnsFolder(folderName); };
    owned_ = false;
  }
  AssignEvents();
}

void Extraction::RunShare() {
  try {
    count = zip_.Extract();
  } catch (...) {
    raised = std::current_exception();
  }
  // The last entry reached is past, and so is the walk of worker 0.
  if (owned_ && step_ > 0) team_->At(step_).done.store(true, std::memory_order_release);
  if (index_ == 0) team_->walkedPast.store(team_->slotCount, std::memory_order_release);
  team_->finished.fetch_add(1, std::memory_order_acq_rel);
  team_->Wake();
}

// Whether a name read from a local header is the directory's name for the
// entry (`listed`, normalised): the same bytes, "/" read as "\\". Names with
// bytes beyond ASCII go through the engine's own conversion.
bool SameName(const std::string& stored, const std::string& listed) {
  if (stored.size() != listed.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    if ((c & 0x80) != 0) return vlq::NormalizeStoredName(stored) == listed;
    if ((c == '/' ? '\\' : c) != listed[i]) return false;
  }
  return true;
}

bool Extraction::Takes(const vlq::TArchiveEntry& item, const std::string& storedName) {
  // The main thread looks for finished entries on its own time: waking it for
  // each one would cost a system call per entry and a thread switch.
  if (owned_ && step_ > 0) team_->At(step_).done.store(true, std::memory_order_release);
  ++step_;
  if (index_ == 0) team_->walkedPast.store(step_, std::memory_order_release);
  // The plan knows the entry by where its header is; one whose local header
  // names it otherwise goes by the output path that name gives, so that it
  // stays with any entry it meets there.
  int32_t group = team_->plan.GroupAt(item.LocalHeaderOffset);
  if (!SameName(storedName, item.Name)) {
    const std::string name = vlq::NormalizeStoredName(storedName);
    group = team_->plan.GroupOf(
        PathKey(vlq::BuildEntryPath(zip_.ExtractDir(), name, zip_.UseStoredDirs()), FoldPathKey));
  }
  owned_ = team_->OwnerOf(group, index_) == index_;
  return owned_;
}

bool Extraction::OwnsFolder(const std::string& folderName) {
  const std::string path =
      vlq::BuildEntryPath(zip_.ExtractDir(), vlq::AddTrailingBackslash(folderName), true);
  return team_->OwnerOf(team_->plan.GroupOf(PathKey(path, FoldPathKey)), index_) == index_;
}

bool Extraction::Put(bool aboutEntry, bool toStderr, std::string text) {
  if (!team_) {
    host_.Print({toStderr, std::move(text)});
    return true;
  }
  // Lines about an entry come only from its owner; the walk's, from worker 0.
  if (aboutEntry ? !owned_ : index_ != 0) return false;
  Team::Slot& slot = team_->At(step_);
  (aboutEntry ? slot.entry : slot.walk).push_back({toStderr, std::move(text)});
  return true;
}

// A path the engine gave, as the user would write it: below the target
// folder as the -d argument plus the entry's own path, the archive as
// given, anything else in this platform's form.
std::string Extraction::Shown(const std::string& FN) const {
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
void Extraction::Fail(const std::string& what, const std::string& reason) {
  const bool testLine = o_.mode == Mode::Test && !o_.quiet && !o_.trace;
  if (!Put(inEntry_, !testLine,
           testLine ? "    testing: " + what + "  FAILED: " + reason : "vlqunzip: " + what + ": " + reason))
    return;
  ++failures_;
}

void Extraction::AssignEvents() {
  const auto wanted = [this](const char* event) { return !o_.events || o_.events->count(event) != 0; };
  if (wanted("OnActivate"))
    zip_.OnActivate = [this](TObject*) {
      if (o_.trace) Emit(JsonLine().Str("event", "OnActivate"));
    };
  if (wanted("OnDeactivate"))
    zip_.OnDeactivate = [this](TObject*) {
      if (o_.trace) Emit(JsonLine().Str("event", "OnDeactivate"));
    };
  if (wanted("OnBegin"))
    zip_.OnBegin = [this](TObject*, const std::string& FN, int32_t Count, bool& Extract) {
      if (o_.trace)
        Emit(JsonLine().Str("event", "OnBegin").Str("FN", FN).Int("Count", Count).Bool("Extract", Extract));
      entriesBegun_ = Count;
      inEntry_ = true;
      entryFailed_ = false;
      entryName_ = Shown(FN);
    };
  if (wanted("OnRenameCompressedFile"))
    zip_.OnRenameCompressedFile = [this](TObject*, std::string& Filename) {
      if (o_.trace) Emit(JsonLine().Str("event", "OnRenameCompressedFile").Str("Filename", Filename));
    };
  if (wanted("OnEnd"))
    zip_.OnEnd = [this](TObject*, const std::string& FN, bool CRC_PASS) {
      if (o_.trace) Emit(JsonLine().Str("event", "OnEnd").Str("FN", FN).Bool("CRC_PASS", CRC_PASS));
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
    };
  if (wanted("OnFileExists"))
    zip_.OnFileExists = [this](TObject*, const std::string& FN, vlq::TDateTime FileDate,
                               vlq::TOverwriteMode& OverwriteMode) {
      if (o_.trace)
        Emit(JsonLine()
                 .Str("event", "OnFileExists")
                 .Str("FN", FN)
                 .Num("FileDate", FileDate)
                 .Str("OverwriteMode", OverwriteModeName(OverwriteMode)));
      OverwriteMode = host_.AskOverwrite(FN);
      if (OverwriteMode == vlq::omSkip && Talking()) Say("   skipped: " + Shown(FN));
    };
  // Always assigned: this is where a request to stop reaches the engine,
  // which then ends the entry it is writing and removes its file.
  zip_.OnProgress = [this, traced = wanted("OnProgress")](TObject*, uint8_t ProgressByFile,
                                                          uint8_t ProgressByArchive) {
    if (CancelRequested()) zip_.SetAborted(true);
    if (!traced) return;
    if (o_.trace)
      Emit(JsonLine()
               .Str("event", "OnProgress")
               .Int("ProgressByFile", ProgressByFile)
               .Int("ProgressByArchive", ProgressByArchive));
    // A shared run's progress line is drawn by the main thread.
    if (!team_)
      host_.DrawBar(entriesBegun_ - (inEntry_ ? 1 : 0), host_.TotalBytes() * ProgressByArchive / 100.0);
  };
  if (wanted("OnError"))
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
        if (Put(inEntry_, true, "vlqunzip: " + Shown(FN) + ": " + PlainError(ECode))) ++failures_;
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
  const bool nobodyToAsk =
      o_.mode == Mode::Test && !host_.Interactive() && !o_.askPassword && !o_.askPasswords;
  if (wanted("OnGetPassword") && !nobodyToAsk)
    zip_.OnGetPassword = [this](TObject*, const std::string& FN, std::string& Password, bool& TryAgain) {
      if (o_.trace)
        Emit(JsonLine()
                 .Str("event", "OnGetPassword")
                 .Str("FN", FN)
                 .Str("Password", Password.empty() ? "" : "(hidden)")
                 .Bool("TryAgain", TryAgain));
      host_.AnswerPassword(FN, Password, TryAgain);
    };
  if (wanted("OnGetZipFirstDisk"))
    zip_.OnGetZipFirstDisk = [this](TObject*, bool& Cancel) {
      if (o_.trace) Emit(JsonLine().Str("event", "OnGetZipFirstDisk").Bool("Cancel", Cancel));
      Cancel = !host_.AskDisk("first", "", "the first disk of the set");
    };
  if (wanted("OnGetZipLastDisk"))
    zip_.OnGetZipLastDisk = [this](TObject*, bool& Cancel) {
      if (o_.trace) Emit(JsonLine().Str("event", "OnGetZipLastDisk").Bool("Cancel", Cancel));
      Cancel = !host_.AskDisk("last", "", "the last disk of the set");
    };
  if (wanted("OnGetZipNextDisk"))
    zip_.OnGetZipNextDisk = [this](TObject*, const std::string& VolumeName, bool& Cancel) {
      if (o_.trace)
        Emit(
            JsonLine().Str("event", "OnGetZipNextDisk").Str("VolumeName", VolumeName).Bool("Cancel", Cancel));
      Cancel = !host_.AskDisk("next", VolumeName, "disk " + VolumeName + " of the set");
    };
  if (wanted("OnCorruptZipHeader"))
    zip_.OnCorruptZipHeader = [this](TObject*, uint8_t HeadFlag, bool& Cancel) {
      if (o_.trace)
        Emit(JsonLine().Str("event", "OnCorruptZipHeader").Int("HeadFlag", HeadFlag).Bool("Cancel", Cancel));
      Cancel = o_.corruptHeader == CorruptHeader::Cancel;
    };
  if (wanted("OnElapsedTime"))
    zip_.OnElapsedTime = [this](TObject*, float ElapsedTime) {
      if (o_.trace) Emit(JsonLine().Str("event", "OnElapsedTime").Num("ElapsedTime", ElapsedTime, 7));
    };
}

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
