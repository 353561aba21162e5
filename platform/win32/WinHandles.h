// Move-only owners of Win32 handles, for every Windows part of the system: the control library, the
// wizard's steps, the product and its uninstaller, the tools and the tests.
//
// Every handle has exactly one owner, so nothing is closed twice and nothing leaks when an
// exception leaves a constructor or an event handler half way. get() hands the raw handle to an
// API call; there are no implicit conversions, so a handle cannot slip into a call by accident.
// release() gives ownership up (for handles the system takes over, such as a font selected for
// the lifetime of a window).
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace vlq {

// A handle type H closed by Close::operator()(H). Invalid is the value that means "none".
template <typename H, typename Close, H Invalid = H{}>
class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  explicit UniqueHandle(H handle) noexcept : handle_(handle) {}
  ~UniqueHandle() { reset(); }

  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  H get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != Invalid; }
  // For out-parameters (RegOpenKeyEx, DuplicateHandle): closes what is held and hands the slot to
  // the callee.
  H* put() noexcept {
    reset();
    return &handle_;
  }

  H release() noexcept { return std::exchange(handle_, Invalid); }
  void reset(H handle = Invalid) noexcept {
    H old = std::exchange(handle_, handle);
    if (old != Invalid) Close{}(old);
  }

 private:
  H handle_ = Invalid;
};

struct CloseWindow_ {
  void operator()(HWND h) const noexcept { ::DestroyWindow(h); }
};
struct CloseGdiObject_ {
  void operator()(HGDIOBJ h) const noexcept { ::DeleteObject(h); }
};
struct CloseKernel_ {
  void operator()(HANDLE h) const noexcept { ::CloseHandle(h); }
};
struct CloseRegKey_ {
  void operator()(HKEY h) const noexcept { ::RegCloseKey(h); }
};
struct FreeCoTask_ {
  void operator()(void* p) const noexcept { ::CoTaskMemFree(p); }
};
struct FreeLocal_ {
  void operator()(HLOCAL p) const noexcept { ::LocalFree(p); }
};
struct FreeModule_ {
  void operator()(HMODULE h) const noexcept { ::FreeLibrary(h); }
};

using WindowHandle = UniqueHandle<HWND, CloseWindow_>;
using FontHandle = UniqueHandle<HGDIOBJ, CloseGdiObject_>;
using BrushHandle = UniqueHandle<HGDIOBJ, CloseGdiObject_>;
using KernelHandle = UniqueHandle<HANDLE, CloseKernel_>;
using RegKeyHandle = UniqueHandle<HKEY, CloseRegKey_>;
using CoTaskMemory = UniqueHandle<void*, FreeCoTask_>;
using LocalMemory = UniqueHandle<HLOCAL, FreeLocal_>;
using ModuleHandle = UniqueHandle<HMODULE, FreeModule_>;

// CreateFile says "no file" with INVALID_HANDLE_VALUE where every other kernel call says nullptr;
// its result goes through here so that a KernelHandle has one "none".
inline KernelHandle OwnFile(HANDLE created) noexcept {
  return KernelHandle(created == INVALID_HANDLE_VALUE ? nullptr : created);
}

// The process and thread handles CreateProcess hands back, both owned, and the process's id (which
// outlives neither). A caller that only starts a program lets this go at once; one that waits keeps
// it and waits on process.
struct ProcessHandles {
  ProcessHandles() noexcept = default;
  explicit ProcessHandles(const PROCESS_INFORMATION& started) noexcept
      : process(started.hProcess), thread(started.hThread), id(started.dwProcessId) {}
  ProcessHandles(ProcessHandles&&) noexcept = default;
  ProcessHandles& operator=(ProcessHandles&&) noexcept = default;
  ProcessHandles(const ProcessHandles&) = delete;
  ProcessHandles& operator=(const ProcessHandles&) = delete;

  KernelHandle process;
  KernelHandle thread;
  DWORD id = 0;
};

// A device context borrowed from a window with GetDC, given back with ReleaseDC.
class WindowDC {
 public:
  explicit WindowDC(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
  ~WindowDC() {
    if (dc_) ::ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const noexcept { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// BeginPaint/EndPaint around one WM_PAINT.
class PaintScope {
 public:
  explicit PaintScope(HWND window) noexcept : window_(window) { dc_ = ::BeginPaint(window, &ps_); }
  ~PaintScope() { ::EndPaint(window_, &ps_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC get() const noexcept { return dc_; }
  const RECT& dirty() const noexcept { return ps_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT ps_{};
  HDC dc_;
};

// A memory device context with a bitmap of its own selected, for painting off screen.
class MemoryDC {
 public:
  MemoryDC(HDC like, int width, int height) noexcept
      : dc_(::CreateCompatibleDC(like)), bitmap_(::CreateCompatibleBitmap(like, width, height)) {
    old_ = ::SelectObject(dc_, bitmap_);
  }
  ~MemoryDC() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC get() const noexcept { return dc_; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// SaveDC/RestoreDC: every object selected and every mode set inside the scope is undone.
class SavedDC {
 public:
  explicit SavedDC(HDC dc) noexcept : dc_(dc), id_(::SaveDC(dc)) {}
  ~SavedDC() { ::RestoreDC(dc_, id_); }
  SavedDC(const SavedDC&) = delete;
  SavedDC& operator=(const SavedDC&) = delete;

 private:
  HDC dc_;
  int id_;
};

// The COM apartment of the calling thread: initialised for as long as the object lives.
class ComApartment {
 public:
  ComApartment() noexcept : ok_(SUCCEEDED(::CoInitialize(nullptr))) {}
  ~ComApartment() {
    if (ok_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool ok() const noexcept { return ok_; }

 private:
  bool ok_;
};

// An owned COM interface pointer.
template <typename I>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ~ComPtr() { reset(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  I* get() const noexcept { return p_; }
  I* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // For out-parameters: releases what is held and hands the slot to the callee.
  I** put() noexcept {
    reset();
    return &p_;
  }
  void reset() noexcept {
    if (p_) std::exchange(p_, nullptr)->Release();
  }

 private:
  I* p_ = nullptr;
};

}  // namespace vlq
