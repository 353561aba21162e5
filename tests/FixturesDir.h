// The folder of real archives made by other archivers (VLQ_FIXTURES_DIR, from
// the VLQ_FIXTURES_POSIX cache variable). Tests that read it start with
// VLQ_REQUIRE_FIXTURES(): without the folder they are skipped with a message
// that says so, rather than failing as if the code were at fault.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#define VLQ_REQUIRE_FIXTURES()                                                             \
  do {                                                                                     \
    if (!std::filesystem::is_directory(VLQ_FIXTURES_DIR))                                  \
      GTEST_SKIP() << "no fixtures folder at " VLQ_FIXTURES_DIR                            \
                      " (configure with -DVLQ_FIXTURES_POSIX=/path/to/fixtures/external)"; \
  } while (false)
