// Errors, volumes, text conversion, clock, message hooks, string resources and global memory on
// Win32.
#include <windows.h>

#include "WinHandles.h"
#include "common/hooks.h"
#include "platform.h"

namespace plat {
namespace {

// An empty root asks about the current folder's volume, which the API spells as no root at all.
const char* RootOrNull(const std::string& root) {
  // The returned pointer belongs to root, so it stays valid only while the caller's string lives,
  // which covers the single API call each caller makes with it.
  return root.empty() ? nullptr : root.c_str();
}

constexpr int kLargestString = 65536;  // string resources hold at most 65535 UTF-16 units

}  // namespace

std::uint32_t LastError() {
  return ::GetLastError();
}
void SetLastError(std::uint32_t code) {
  ::SetLastError(code);
}

std::string SystemErrorMessage(std::uint32_t code) {
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // text; owned holds it until the function returns.
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  const vlq::LocalMemory owned(text);
  // On failure n is 0 and text is null, so the message is empty; on success the trailing line
  // break is trimmed, as in "Access is denied.\r\n" becoming "Access is denied.".
  std::string message(text ? text : "", n);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' '))
    message.pop_back();
  return message;
}

// ------------------------------------------------------------------------------------------------
// Volumes

VolumeData VolumeInfo(const std::string& root) {
  VolumeData data;
  char label[MAX_PATH + 1] = {};
  DWORD serial = 0, max_component = 0, flags = 0;
  if (!::GetVolumeInformationA(RootOrNull(root), label, sizeof label, &serial, &max_component, &flags,
                               nullptr, 0))
    return data;
  data.ok = true;
  // The label is cut to at most 256 characters whatever the API returned.
  data.label = std::string(label).substr(0, 256);
  data.serial = serial;
  return data;
}

TDriveType DriveType(const std::string& root) {
  // Unlike the other volume calls, root goes to the API as given, and the API's drive-type number
  // is cast straight to TDriveType.
  return static_cast<TDriveType>(::GetDriveTypeA(root.c_str()));
}

std::int64_t FreeBytes(const std::string& root) {
  ULARGE_INTEGER available, total, free;
  if (!::GetDiskFreeSpaceExA(RootOrNull(root), &available, &total, &free)) return -1;
  // Reports the bytes available to the caller, not the volume's total free bytes; a count above
  // INT64_MAX is clamped, so -1 can only mean failure.
  return available.QuadPart > static_cast<ULONGLONG>(INT64_MAX)
             ? INT64_MAX
             : static_cast<std::int64_t>(available.QuadPart);
}

DiskSpace DiskFreeSpace(const std::string& root) {
  DiskSpace space;
  ULARGE_INTEGER available, total, free;
  if (!::GetDiskFreeSpaceExA(RootOrNull(root), &available, &total, &free)) return space;
  space.ok = true;
  space.free_bytes = available.QuadPart;
  space.total_bytes = total.QuadPart;
  // The geometry is only informative; a volume that has none (some network redirectors) keeps 0s.
  DWORD spc, bps, free_clusters, total_clusters;
  // The second query may fail and overwrite the thread's error code; restoring it leaves the error
  // state as the successful first query set it.
  const DWORD error = ::GetLastError();
  if (::GetDiskFreeSpaceA(RootOrNull(root), &spc, &bps, &free_clusters, &total_clusters)) {
    space.sectors_per_cluster = spc;
    space.bytes_per_sector = bps;
    space.free_clusters = free_clusters;
    space.total_clusters = total_clusters;
  }
  ::SetLastError(error);
  return space;
}

std::uint32_t SetErrorMode(std::uint32_t mode) {
  return ::SetErrorMode(mode);
}

// ------------------------------------------------------------------------------------------------
// Text, time, messages

std::string OemToAnsi(const std::string& oem) {
  std::string ansi(oem.size(), '\0');
  std::size_t done = 0;
  while (done < oem.size()) {
    // Each chunk fits the call's DWORD length; the conversion is byte for byte, so output offsets
    // match input offsets, and a 3 GiB string goes as three 1 GiB chunks.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(oem.size() - done, 0x40000000u));
    ::OemToCharBuffA(oem.data() + done, ansi.data() + done, chunk);
    done += chunk;
  }
  return ansi;
}

std::uint32_t TickCount() {
  return ::GetTickCount();
}

void SleepMs(std::uint32_t ms, bool alertable) {
  ::SleepEx(ms, alertable ? TRUE : FALSE);
}

void detail::DefaultProcessMessages() {
  MSG msg;
  // Drains only the messages already queued and never blocks.
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The message loop that owns the program must still see it.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

bool detail::DefaultShowMessageBox(const std::string& text, const std::string& caption, MessageKind kind) {
  UINT type = MB_OK | MB_ICONERROR;
  switch (kind) {
    case MessageKind::RetryCancel:
      type = MB_RETRYCANCEL | MB_ICONERROR;
      break;
    case MessageKind::ErrorOk:
      type = MB_OK | MB_ICONERROR;
      break;
    case MessageKind::InfoOk:
      type = MB_OK | MB_ICONINFORMATION;
      break;
    case MessageKind::YesNo:
      type = MB_YESNO | MB_ICONQUESTION;
      break;
  }
  // The answer maps to true for Retry or Yes, and always to true for the two OK kinds.
  const int answer = ::MessageBoxA(::GetActiveWindow(), text.c_str(), caption.c_str(), type);
  switch (kind) {
    case MessageKind::RetryCancel:
      return answer == IDRETRY;
    case MessageKind::YesNo:
      return answer == IDYES;
    default:
      return true;
  }
}

// ------------------------------------------------------------------------------------------------
// String resources

namespace {
std::optional<std::string> LoadFrom(HMODULE module, std::uint32_t id) {
  std::string buffer(kLargestString, '\0');
  // n is the number of characters copied, or 0 when the module has no string with that id.
  const int n = ::LoadStringA(module, id, buffer.data(), kLargestString);
  if (n <= 0) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}
}  // namespace

std::optional<std::string> LoadStringResource(const std::string& module_path, std::uint32_t id) {
  // Loaded as a data file, so the module's resources can be read without running its code.
  vlq::ModuleHandle module(::LoadLibraryExA(module_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) return std::nullopt;
  auto text = LoadFrom(module.get(), id);
  // Taken before the module is freed, so the caller sees the error left by the load of the string.
  const DWORD error = ::GetLastError();
  module.reset();
  ::SetLastError(error);
  return text;
}

std::optional<std::string> LoadOwnStringResource(std::uint32_t id) {
  // The handle of the running program's own module, which is not loaded here and so is not freed.
  return LoadFrom(::GetModuleHandleA(nullptr), id);
}

// ------------------------------------------------------------------------------------------------
// GlobalBlock

GlobalBlock GlobalBlock::Allocate(std::size_t size) {
  GlobalBlock block;
  if (size == 0) {  // a zero-length movable block cannot be locked; nothing to hold
    block.ok_ = true;
    return block;
  }
  const HGLOBAL handle = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (handle == nullptr) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
  }
  void* data = ::GlobalLock(handle);
  if (data == nullptr) {
    // The lock's error is kept across GlobalFree; if the lock left none, out of memory is
    // reported.
    const DWORD error = ::GetLastError();
    ::GlobalFree(handle);
    ::SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
    return block;
  }
  block.handle_ = handle;
  block.data_ = static_cast<std::uint8_t*>(data);
  block.size_ = size;
  block.ok_ = true;
  return block;
}

// Unlocks before freeing, matching the one lock in Allocate, then returns every field to the
// default state, so ok_ reads false after Reset.
void GlobalBlock::Reset() noexcept {
  if (handle_ != nullptr) {
    ::GlobalUnlock(static_cast<HGLOBAL>(handle_));
    ::GlobalFree(static_cast<HGLOBAL>(handle_));
  }
  handle_ = nullptr;
  data_ = nullptr;
  size_ = 0;
  ok_ = false;
}

}  // namespace plat
