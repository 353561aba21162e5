#include "run.h"

#include <exception>
#include <iostream>

#include "Err_Msgs.h"
#include "console.h"
#include "json.h"
#include "listing.h"
#include "platform.h"
#include "prompts.h"
#include "reports.h"
#include "screen.h"
#include "share.h"
#include "vlqGbls.h"
#include "vlqUnZIP.h"
#include "words.h"

namespace vlqunzip {
namespace {

class Run {
 public:
  explicit Run(const CliOptions& o)
      : o_(o),
        screen_(!o.quiet && !o.trace && o.mode != Mode::List && o.mode != Mode::Verbose &&
                StdoutIsTerminal()),
        broker_(o, screen_, StdinIsTerminal()),
        reporter_(o, screen_, broker_, zip_) {}

  int Main() {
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
        std::cerr << "vlqunzip: '" << Printable(o_.archive) << "' is not a ZIP archive" << std::endl;
        return 2;
      }
    }
    Configure(zip_, o_);
    reporter_.Assign();
    if (o_.mode == Mode::List || o_.mode == Mode::Verbose) {
      try {
        ListEntries(o_, zip_);
      } catch (const std::exception& e) {
        return Raised(e);
      }
      return reporter_.Failures() ? 1 : 0;
    }
    // From here on a Ctrl+C lets the entry being written be removed before
    // the run ends; detection and listing write nothing and just end.
    CatchCancelRequests();
    const int workers = Workers();
    RunResult result;
    try {
      if (workers > 1) {
        result = RunShared(o_, screen_, broker_, zip_, reporter_, workers);
      } else {
        if (screen_.BarWanted()) Survey();
        result.count = zip_.Extract();
        result.failures = reporter_.Failures();
      }
    } catch (const std::exception& e) {
      return Raised(e);
    }
    screen_.EndBar();
    Summary(result);
    if (CancelRequested()) return CancelledStatus();
    return result.failures ? 1 : 0;
  }

 private:
  // How many workers the run takes: one for a traced run (the events of one
  // engine, in order) and for a spanned set (one drive, disks in turn);
  // otherwise as --jobs says, one per usable processor by default.
  int Workers() const {
    if (o_.trace || o_.events || zip_.ArcType() == vlq::atZipMV || o_.diskScript) return 1;
    return o_.jobs.value_or(plat::UsableProcessors());
  }

  // A serial run's progress line counts towards the selected entries, listed
  // by an engine of its own so that the run's events see nothing of it.
  void Survey() {
    vlq::TUnZIP lister;
    int64_t entries = 0, bytes = 0;
    try {
      lister.AdoptDetection(zip_);
      Configure(lister, o_);
      lister.List([&](const vlq::TArchiveEntry& item, bool folder) {
        if (folder) return;
        ++entries;
        bytes += item.UncompressedSize;
      });
    } catch (const std::exception&) {
      // The run itself reports what is wrong with the archive.
    }
    screen_.Start(entries, bytes);
  }

  void Summary(const RunResult& r) {
    if (o_.trace) {
      std::cout << JsonLine().Str("event", "Result").Int("Count", r.count).Text() << '\n' << std::flush;
    } else if (CancelRequested()) {
      std::cerr << "vlqunzip: interrupted" << std::endl;
    } else if (o_.mode == Mode::Test) {
      if (r.failures)
        std::cout << r.failures << (r.failures == 1 ? " failure" : " failures") << " in '"
                  << Printable(o_.archive) << "'" << std::endl;
      else if (!o_.quiet)
        std::cout << "No errors in " << r.count << (r.count == 1 ? " file" : " files") << " of '"
                  << Printable(o_.archive) << "'" << std::endl;
    } else if (!o_.quiet) {
      std::cout << r.count << (r.count == 1 ? " entry" : " entries") << " extracted"
                << (r.failures ? ", with errors" : "") << std::endl;
    }
  }

  int Raised(const std::exception& e) {
    screen_.EndBar();
    const auto* raised = dynamic_cast<const vlq::E_RAISE*>(&e);
    const int32_t code = raised ? raised->Code() : 0;
    if (o_.trace)
      std::cout << JsonLine().Str("event", "Exception").Str("Message", e.what()).Text() << '\n' << std::flush;
    if (code == vlq::ecOpenError || code == vlq::ecFileNotFound) return CannotOpen();
    std::cerr << "vlqunzip: '" << Printable(o_.archive) << "': " << (code ? PlainError(code) : e.what())
              << std::endl;
    return 2;
  }

  // The system's own words for why the archive cannot be read.
  int CannotOpen() {
    const std::string a = Printable(o_.archive);
    const plat::PathKind kind = plat::KindOfPath(o_.archive);
    // A FIFO would keep the open waiting for a writer; what is no regular file is named as such.
    if (kind == plat::PathKind::kFolder || kind == plat::PathKind::kOther) {
      std::cerr << "vlqunzip: '" << a << "' is "
                << (kind == plat::PathKind::kFolder ? "a folder" : "no regular file") << ", not a ZIP archive"
                << std::endl;
      return 2;
    }
    const std::string why = plat::WhyCannotOpen(o_.archive);
    // It opens, so it was too short or too strange for detection to read.
    if (why.empty())
      std::cerr << "vlqunzip: '" << a << "' is not a ZIP archive" << std::endl;
    else
      std::cerr << "vlqunzip: cannot open '" << a << "': " << why << std::endl;
    return 2;
  }

  const CliOptions& o_;
  Screen screen_;
  Broker broker_;
  vlq::TUnZIP zip_;
  Reporter reporter_;
};

}  // namespace

int RunCommand(const CliOptions& o) {
  return Run(o).Main();
}

}  // namespace vlqunzip
