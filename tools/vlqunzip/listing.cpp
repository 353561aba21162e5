/*
 * Lists the selected entries: during the engine's List walk each entry is formatted into one row
 * and counted into the file, size and packed-size totals, then after the walk either a single
 * trace Result line or the header, rows, rules and totals go to standard output.
 */
#include "listing.h"

#include <cstdio>
#include <iostream>

#include "console.h"
#include "json.h"
#include "platform.h"
#include "words.h"

namespace vlqunzip {

void ListEntries(const CliOptions& o, vlq::TUnZIP& zip) {
  const bool verbose = o.mode == Mode::Verbose;
  std::vector<std::string> rows;
  int64_t files = 0, size = 0, compressed = 0;
  char row[128];
  zip.List([&](const vlq::TArchiveEntry& item, bool folder) {
    std::string name = Printable(plat::NativeSeparators(item.Name));
    // A folder's name gets a trailing separator in the platform's style unless it already ends in
    // one.
    if (folder && !name.empty() && name.back() != '/' && name.back() != '\\')
      name += plat::NativeSeparators("\\");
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
    // Rows wait until the walk ends so the header, printed afterwards, still comes first; the name
    // goes after the fixed columns and is not cut to the buffer's size.
    rows.push_back(row + name);
    ++files;
    size += item.UncompressedSize;
    compressed += packed;
  });
  if (o.trace) {
    std::cout << JsonLine().Str("event", "Result").Int("Count", files).Text() << '\n' << std::flush;
    // A traced run reports only the entry count, with no rows.
    return;
  }
  const char* rule = verbose ? "----------  ------- ---------- ----  ---------------- --------  ---  ----\n"
                             : "----------  ----------------   ----\n";
  if (!o.quiet) {
    std::cout << "Archive: " << Printable(o.archive) << "\n"
              << (verbose ? "    Length  Method        Size Cmpr  Date       Time  CRC-32    Enc  Name\n"
                          : "    Length  Date       Time    Name\n")
              << rule;
  }
  // Rows print even when quiet; only the header, rules and totals are left out.
  for (const std::string& r : rows) std::cout << r << "\n";
  if (!o.quiet) {
    std::cout << rule;
    // The verbose totals give the ratio of all packed bytes to all uncompressed bytes, not an
    // average of the rows' ratios.
    if (verbose)
      std::snprintf(row, sizeof row, "%10lld          %10lld %4s  ", static_cast<long long>(size),
                    static_cast<long long>(compressed), RatioText(compressed, size).c_str());
    else
      std::snprintf(row, sizeof row, "%10lld  ", static_cast<long long>(size));
    std::cout << row << std::string(verbose ? 35 : 19, ' ') << files << (files == 1 ? " file" : " files")
              << "\n";
  }
  std::cout << std::flush;
}

}  // namespace vlqunzip
