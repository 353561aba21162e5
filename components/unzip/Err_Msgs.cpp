/*
 * Maps numeric error codes to their message texts through one constant table that is kept in
 * ascending code order, checked when the code is compiled and searched by binary search. ErrorText
 * returns the text for one code, or an empty string for a code the table lacks. ErrorTable hands
 * out the whole table with its length, so a host can list it or show any entry by id. Both return
 * pointers into static storage that stays valid for the whole program.
 */
#include "Err_Msgs.h"

#include <algorithm>
#include <iterator>

namespace vlq {
namespace {

// Sorted by code so ErrorText can search it. The codes the engine delivers
// (named in Err_Msgs.h) sit among the catalogue that no operation uses; both
// are carried so that a host can show any text by id.
constexpr TErrorMessage kMessages[] = {
    {25102, "File is read-only"},
    {25103, "File is hidden"},
    {25104, "File is a SysFile"},
    {25105, "File is a directory"},
    {25106, "File is a VolumeID"},
    {25107, "Invalid file attribute"},
    {ecBadFileHeader, "Bad file header"},
    {ecBadBlock, "Bad block"},
    {25120, "Bad Huffman code"},
    {25121, "Invalid code encountered"},
    {25122, "Invalid comment header"},
    {25123, "No BEGIN line"},
    {25134, "Incorrect number of bits"},
    {25135, "Broken multi-volume chain"},
    {ecWriteError, "Error writing to file"},
    {ecCloseError, "Error closing file"},
    {ecIncompleteCodeSet, "Incomplete code set"},
    {25139, "Corrupt input"},
    {25150, "Error creating dir"},
    {ecCrcFailed, "File fails CRC check"},
    {25152, "File contains invalid decode tree"},
    {25153, "Error writing spanned-disk label"},
    {ecNoLabelOrSerial, "Disks contains neither label nor serial numbers to compare"},
    {ecNoDiskSpace, "Not enough disk space"},
    {ecCreateDirFailed, "Unable to create directory"},
    {25157, "Invalid directory"},
    {25158, "Invalid directory... defaulting to current"},
    {25159, "Disk full"},
    {ecNotAccessible, "is not accessible."},
    {25161, "EOF not found"},
    {25166, "Unexpected end of file"},
    {25167, "Unexpected end of line"},
    {25168, "EOL not found"},
    {25169, "Error deleting file(s)"},
    {25170, "Command exec failed"},
    {25171, "Same input and output file-names"},
    {ecFileNotFound, "File not found"},
    {25173, "File size different"},
    {25230, "Warning, unknown flags"},
    {25232, "Flat ScrollBar requires COMCTL32.dll version 4.71 or above."},
    {ecOpenError, "Error opening file"},
    {ecReadError, "Error reading file or unexpected end of file"},
    {25237, "Header CRC error"},
    {25238, "Header ID error"},
    {25239, "Unexpected line break"},
    {25240, "Line found before 'BEGIN'"},
    {25241, "Skipped illegal char"},
    {ecUnsupportedArcType, "Invalid or unsupported archive type for this operation"},
    {25243, "Invalid file name"},
    {25245, "Invalid length in send_bits"},
    {25246, "Inconsistent bit counts - gencodes"},
    {25247, "Bad lengths"},
    {ecInconsistentLocal, "Inconsistant local header"},
    {25249, "Insufficient lookahead"},
    {25250, "Maximum volumes 999"},
    {ecOutOfMemory, "Out of memory"},
    {25255, "Uninitialized TMemoryStream object"},
    {ecMaxFileSize, "Max file size exceeded"},
    {25258, "Uninitialized TFileStream object"},
    {25259, "Header not found. File may be corrupt"},
    {25260, "Unrar.dll not found"},
    {25261, "Cabinet.dll not found"},
    {25262, "Ace.dll not found"},
    {25264, "Multi-Part GZIP files not supported"},
    {25265, "Too many nested dirs"},
    {25266, "Nothing to decode"},
    {ecEventNotAssigned, "Required event not assigned"},
    {25280, "Open quote, but no close quote"},
    {25281, "Open paran, but no close paran"},
    {25290, "Password protected"},
    {ecSeekError, "Seek error"},
    {ecAmbiguousTree, "Ambiguous Shannon-Fano decode tree encountered"},
    {25294, "No desktop folder"},
    {25295, "Error getting SHGetSpecialFolderLocation"},
    {25296, "Error getting Shell memory allocator"},
    {25297, "Illegal text for search mode"},
    {ecStackOverflow, "Stack overflow"},
    {25299, "Stream read/write error"},
    {25324, "Streaming not supported with this archive type"},
    {25325, "Hardware does not support high performance timing"},
    {ecUnsupportedMethod, "Unsupported compression method"},
    {25327, "Unknown file type"},
    {25328, "Unsupported version"},
    {25350, "Error updating archive"},
    {ecUserAborted, "User Aborted"},
    {25402, "Version error"},
    {25450, "Requires Win32 api"},
    {25901, "Extraction of this cabinet requires first disk of set"},
    {25902, "Previous volume in set"},
    {25903, "Next volume in set"},
    {25904, "Cabinet does not belong with this set"},
    {25905, "Insert FIRST diskette of this archive set"},
    {25906, "Insert LAST disk of this archive set"},
    {26000, "All_files (*.*)|*.*"},
    {26001,
     "ALL Archives "
     "|*.ace;*.arc;*.arj;*.bh;*.cab;*.enc;*.exe;*.gz;*.ha;*.jar;*.lha;*.lzh;*.pak;*.rar;*.tar;*.uue;*.xxe;*."
     "z;*.zip;*.zoo"},
    {26002, "Executables (*.exe)"},
    {ecInvalidPassword, "Invalid password"},
    {ecPasswordFailed, "Password failed"},
    {26800, "Skipped File"},
    {26859, "Nothing to do"},
    {26899, "Directory does not exist... Create?"},
};

// Requires strictly ascending codes, so a duplicate code fails just as an out-of-order one does;
// each code therefore maps to exactly one text.
constexpr bool IsSortedByCode() {
  for (size_t i = 1; i < std::size(kMessages); ++i)
    if (kMessages[i - 1].Code >= kMessages[i].Code) return false;
  return true;
}
// Evaluated at compile time, so an entry inserted out of order stops the build instead of silently
// breaking the binary search.
static_assert(IsSortedByCode(), "ErrorText relies on ascending codes");

}  // namespace

// lower_bound finds the first entry whose code is not below the requested one, and that entry
// counts only when its code is equal. Example: 25101 lands on the first entry, 25102, and yields
// ""; a code above the last entry reaches end and also yields "".
const char* ErrorText(int32_t code) {
  const auto* end = std::end(kMessages);
  // The comparator takes the table element first and the searched code second, the order
  // lower_bound passes them in.
  const auto* it = std::lower_bound(std::begin(kMessages), end, code,
                                    [](const TErrorMessage& m, int32_t c) { return m.Code < c; });
  // Never returns null; a miss gives an empty string literal with static lifetime.
  return (it != end && it->Code == code) ? it->Text : "";
}

// count must point to writable storage; it receives the entry count, and the returned entries are
// in ascending code order.
const TErrorMessage* ErrorTable(size_t* count) {
  *count = std::size(kMessages);
  return kMessages;
}

}  // namespace vlq
