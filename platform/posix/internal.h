// Pieces the posix files share; not part of the interface.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace plat::posix::detail {

// Win32 error code for an errno value. For ENOENT the path (already native) tells "file not found"
// (its folder exists) from "path not found" (it does not), as Windows does.
std::uint32_t ErrorFromErrno(int error, const std::string& native_path = std::string());
// Records the Win32 code for errno and returns false, for one-line failure exits.
bool Fail(int error, const std::string& native_path = std::string());
bool FailWith(std::uint32_t code);

// The drive letter ('A'..'Z') of the current folder.
char CurrentDrive();
// The POSIX folder a drive letter maps to ("/" by default), without a trailing "/" unless root.
std::string DriveFolder(char drive);

// Windows refuses to write or delete a read-only file even for an administrator; root on POSIX is
// not stopped by missing write bits, so the check is made here.
inline bool IsReadOnlyMode(mode_t mode) {
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace plat::posix::detail

#include <optional>

#include "posix/volumes.h"

namespace plat::posix::detail {
// The injected volume of a drive, if any.
std::optional<InjectedVolume> InjectedFor(char drive);
}  // namespace plat::posix::detail
