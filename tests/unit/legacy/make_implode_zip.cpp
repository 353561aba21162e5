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
#include "zip_writer.h"

int main(int argc, char** argv) {
  using namespace vlq::test;
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_implode_zip OUT.zip SIZE\n");
    return 2;
  }
  const size_t size = std::strtoul(argv[2], nullptr, 10);
  const std::vector<uint8_t> text = SampleText(size);

  TestArchive archive;
  const char* const names[] = {"IMP4K2.TXT", "IMP4K3.TXT", "IMP8K2.TXT", "IMP8K3.TXT"};
  int k = 0;
  for (bool big : {false, true}) {
    for (bool literalTree : {false, true}) {
      const TImplodeEncoder enc{big, literalTree};
      const std::vector<uint8_t> packed = enc.Encode(text);
      TestEntry e;
      e.name = names[k++];
      e.data.assign(text.begin(), text.end());
      e.method = 6;
      e.packed.assign(packed.begin(), packed.end());
      e.flags = enc.Flags();
      archive.entries.push_back(e);
    }
  }
  const std::string zip = BuildZip(archive);

  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(zip.data(), 1, zip.size(), f) != zip.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
