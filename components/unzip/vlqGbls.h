// Names, paths and wildcard matching of the extraction engine.
//
// All strings are 8-bit ANSI with "\" as the separator. Three terms recur:
// the name part of a path is the text after its last "\" or ":", the
// directory part the text up to and including it, and the drive part the
// "X:" or "\\server\share" prefix (empty otherwise).
//
// Stored names come from the archive and decide where files are written, so
// the output path is built by one function (BuildEntryPath) that also drops
// every "." and ".." component: no stored name can lead out of ExtractDir.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vlq {

// An empty path stays empty; otherwise "\" is appended unless already last.
std::string AddTrailingBackslash(const std::string& path);
// Every "/" becomes "\".
std::string ToBackslashes(std::string s);
// OEM to ANSI conversion of a stored name, then ToBackslashes.
std::string OemNameToAnsi(const std::string& stored);
// The name a stored-name field stands for: every NUL becomes a space, then
// OemNameToAnsi. This is the name that is matched and that paths are built from.
std::string NormalizeStoredName(std::string raw);

bool IsUncName(const std::string& path);
// True when the file system reports the directory attribute for the path.
bool DirPathExists(const std::string& path);
// Index of the last character of a non-empty string (the ANSI code pages the
// engine runs under are single-byte, so it is the last byte); nullopt for "".
std::optional<size_t> LastCharOf(const std::string& s);

// The name part, directory part and drive part (see the design note above).
std::string NamePart(const std::string& path);
std::string DirPart(const std::string& path);
std::string DrivePart(const std::string& path);

// Creates dir and every missing parent, top first; true when dir is a folder
// afterwards. A folder that someone else makes at the same moment counts as
// made; a file in the way does not. Failures are not reported (opening the
// output file shows them), and nothing is tried below a level that could not
// be made. A drive or share root is never made. Memory is linear in the
// length of dir, and the missing levels are found in a few looks however deep
// it nests. An empty dir throws E_RAISE ecCreateDirFailed, without OnError,
// and creates nothing. The folders this call made itself (not those found,
// nor those someone else made meanwhile) are added to `made`, when given,
// without a trailing separator.
bool CreateDirChain(const std::string& dir, std::vector<std::string>* made = nullptr);

// The drive a path lives on: its drive part when it is a UNC name or has a
// ":" at its second position or later; otherwise the current folder's drive.
std::string DriveOfPath(const std::string& path);

// The remembered temporary folder, refreshed from the system when it is empty
// or no longer exists (rememberedDir is updated in place).
std::string TempDirectory(std::string& rememberedDir);

// Reports a failure the way the component's ReportError does.
using TReportErrorFn = std::function<void(const std::string& FN, const std::string& MsgEx,
                                          const std::string& VolumeID, int32_t ECode)>;
// Creates a new empty file "vlq....tmp" in TempDirectory and returns its name;
// on failure reports 25235 with FN "TempFile" and returns "".
std::string MakeTempFileName(std::string& rememberedDir, const TReportErrorFn& reportError);

// Splits s at the first occurrence of marker: returns the text before it and
// leaves in s what follows it; without the marker returns s and empties it.
std::string SplitAtMarker(std::string& s, const std::string& marker);
// True when every character is a decimal digit (also for "").
bool AllDigits(const std::string& s);

// The engine's wildcard matcher. "?" and "*" are wildcards in both strings,
// ASCII letters compare without case, and a trailing "." or a missing
// extension is handled by the dot rules. Inputs whose wildcards would need
// thousands of nested tries or 100 000 tries in all (only hostile names
// full of "*" get there) are answered "no match".
bool MatchWildcard(const std::string& pattern, const std::string& name);

// Applies the FileSpec list to a normalised stored name: the first pattern
// that is "*.*" or that MatchWildcard accepts selects it; an empty list
// selects nothing.
bool MatchesFileSpec(const std::vector<std::string>& fileSpec, const std::string& name);

// False only when FileSpec holds exactly one pattern without "*" or "?": then
// the directory scan stops at the first selected entry.
bool KeepScanning(const std::vector<std::string>& fileSpec);

// The normalisation of a list assigned to FileSpec: empty lines removed, the
// rest through ToBackslashes and cut to their name part.
std::vector<std::string> NormalizeFileSpecList(const std::vector<std::string>& list);

// Removes every "." and ".." component of a "\"-separated name together with
// the "\" that ends it ("a\..\..\b" -> "a\b", "..\x" -> "x", "a\.." -> "a\").
std::string DropDotComponents(const std::string& name);

// The output path of an entry, from an ExtractDir that is not empty and the
// entry's normalised name. With useStoredDirs the name loses a drive prefix
// ("C:" or "C:\") or one leading "\", and its folder part is kept below
// extractDir; without it only the name part is used. "." and ".." components
// are dropped first, so the result never leaves extractDir. A folder without
// ":" that does not start with "\" gets a leading "\".
std::string BuildEntryPath(const std::string& extractDir, const std::string& name, bool useStoredDirs);

}  // namespace vlq
