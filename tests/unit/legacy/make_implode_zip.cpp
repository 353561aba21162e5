// Writes a ZIP archive with one imploded entry per variant (4 KB or 8 KB
// window, two or three trees), made by the test-side encoder, so that peer
// tools can check the streams and the benchmark has long ones:
//
//   make_implode_zip OUT.zip SIZE
//
// Entries IMP4K2.TXT, IMP4K3.TXT, IMP8K2.TXT and IMP8K3.TXT each hold the
// same SIZE bytes of sample text.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LegacyStreams.h"
#include "vlqCrc.h"

namespace vlq::test {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace
}  // namespace vlq::test

int main(int argc, char** argv) {
  using namespace vlq::test;
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_implode_zip OUT.zip SIZE\n");
    return 2;
  }
  const size_t size = std::strtoul(argv[2], nullptr, 10);
  const std::vector<uint8_t> text = vlq::test::SampleText(size);
  uint32_t crc = 0xFFFFFFFFu;
  vlq::UpdateCrc32(text.data(), text.size(), crc);
  crc ^= 0xFFFFFFFFu;

  std::vector<uint8_t> zip, central;
  const char* const names[] = {"IMP4K2.TXT", "IMP4K3.TXT", "IMP8K2.TXT", "IMP8K3.TXT"};
  int k = 0;
  for (bool big : {false, true}) {
    for (bool literalTree : {false, true}) {
      const vlq::test::TImplodeEncoder enc{big, literalTree};
      const std::vector<uint8_t> packed = enc.Encode(text);
      const std::string name = names[k++];
      const uint32_t offset = static_cast<uint32_t>(zip.size());
      for (std::vector<uint8_t>* rec : {&zip, &central}) {
        const bool isCentral = rec == &central;
        Put32(*rec, isCentral ? 0x02014B50 : 0x04034B50);
        if (isCentral) Put16(*rec, 10);  // made by
        Put16(*rec, 10);                 // needed
        Put16(*rec, enc.Flags());
        Put16(*rec, 6);
        Put16(*rec, 0x6000);  // 12:00
        Put16(*rec, 0x5A21);  // 2025-01-01
        Put32(*rec, crc);
        Put32(*rec, static_cast<uint32_t>(packed.size()));
        Put32(*rec, static_cast<uint32_t>(text.size()));
        Put16(*rec, static_cast<uint32_t>(name.size()));
        Put16(*rec, 0);  // extra
        if (isCentral) {
          Put16(*rec, 0);  // comment
          Put16(*rec, 0);  // disk
          Put16(*rec, 0);  // internal attributes
          Put32(*rec, 0x20);
          Put32(*rec, offset);
        }
        rec->insert(rec->end(), name.begin(), name.end());
      }
      zip.insert(zip.end(), packed.begin(), packed.end());
    }
  }
  const uint32_t cd = static_cast<uint32_t>(zip.size());
  zip.insert(zip.end(), central.begin(), central.end());
  Put32(zip, 0x06054B50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 4);
  Put16(zip, 4);
  Put32(zip, static_cast<uint32_t>(central.size()));
  Put32(zip, cd);
  Put16(zip, 0);

  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(zip.data(), 1, zip.size(), f) != zip.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
