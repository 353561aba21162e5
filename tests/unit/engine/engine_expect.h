// Expectations shared by the engine's GoogleTest files (the support code is
// also linked into fuzz targets, which have no GoogleTest).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_support.h"

namespace vlq::test {

// Extracts with the component as it is set up and expects every entry
// written with its own bytes under `out`, no OnError, and an OnEnd that
// passes each entry's CRC check.
inline void ExpectEveryEntryExtractedAndPassed(vlq::TUnZIP& zip, const std::string& out,
                                               const std::vector<TestEntry>& entries) {
  EventLog log;
  log.Attach(zip, {"OnError", "OnEnd"});
  EXPECT_EQ(zip.Extract(), static_cast<int32_t>(entries.size()));
  for (const TestEntry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(ReadFileBytes(out + e.name), e.data);
  }
  EXPECT_TRUE(log.Only("OnError").empty());
  EXPECT_EQ(log.Only("OnEnd").size(), entries.size());
  for (const std::string& line : log.Only("OnEnd")) EXPECT_EQ(line.substr(line.size() - 4), "pass") << line;
}

}  // namespace vlq::test
