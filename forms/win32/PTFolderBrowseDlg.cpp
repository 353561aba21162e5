/*
 * Wraps the shell's SHBrowseForFolderA as a component. Execute turns Root into a special-folder
 * PIDL and Options into BROWSEINFO flags. It passes a context through lParam, so that
 * BrowseCallback can install the hidden-folder filter when the browser offers its IUnknown. A
 * guard object clears running_ on every exit, and the PIDLs are freed by CoTaskMemory owners. On
 * confirmation, Folder receives the path.
 */
#include "PTFolderBrowseDlg.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdexcept>

#include "WinHandles.h"

namespace vlq {

const TClassInfo& TPTFolderBrowseDlg::StaticClassInfo() {
  static const TClassInfo info =
      TPublisher<TPTFolderBrowseDlg>("TPTFolderBrowseDlg", &TComponent::StaticClassInfo())
          .Set("Options", {"ptfbCreateDeleteButtons", "ptfbContextMenus", "ptfbShowHidden", "ptfbShowFiles"},
               &TPTFolderBrowseDlg::Options, &TPTFolderBrowseDlg::SetOptions)
          .Int("Root", &TPTFolderBrowseDlg::Root, &TPTFolderBrowseDlg::SetRoot)
          .String("Title", &TPTFolderBrowseDlg::Title, &TPTFolderBrowseDlg::SetTitle)
          .Build();
  return info;
}

namespace {

// Asks the shell to enumerate hidden folders as well; shows everything it enumerates.
class HiddenFolderFilter final : public IFolderFilter {
 public:
  explicit HiddenFolderFilter(bool files) : files_(files) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFolderFilter)) {
      *out = static_cast<IFolderFilter*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack of Execute, which outlives the dialog; reference counts are moot.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // Every item the shell enumerates is shown; the filter works only by widening the enumeration.
  HRESULT STDMETHODCALLTYPE ShouldShow(IShellFolder*, PCIDLIST_ABSOLUTE, PCUITEMID_CHILD) override {
    return S_OK;
  }
  // Hidden items are always added, and non-folders are added only when files_ is set.
  HRESULT STDMETHODCALLTYPE GetEnumFlags(IShellFolder*, PCIDLIST_ABSOLUTE, HWND*, DWORD* flags) override {
    *flags = SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN | (files_ ? SHCONTF_NONFOLDERS : 0);
    return S_OK;
  }

 private:
  bool files_;
};

struct BrowseContext {
  HiddenFolderFilter* filter;  // nullptr: hidden folders stay hidden
};

// The callback acts only on BFFM_IUNKNOWN with a non-zero interface and a filter to install, and
// returns 0 for every message.
int CALLBACK BrowseCallback(HWND, UINT msg, LPARAM lp, LPARAM data) {
  auto* context = reinterpret_cast<BrowseContext*>(data);
  if (msg == BFFM_IUNKNOWN && lp != 0 && context->filter != nullptr) {
    IUnknown* unknown = reinterpret_cast<IUnknown*>(lp);
    ComPtr<IFolderFilterSite> site;
    if (SUCCEEDED(unknown->QueryInterface(IID_IFolderFilterSite, reinterpret_cast<void**>(site.put())))) {
      site->SetFilter(context->filter);
    }
  }
  return 0;
}

}  // namespace

bool TPTFolderBrowseDlg::Execute() {
  if (running_) throw std::runtime_error("The folder dialog is already open");
  running_ = true;
  // The destructor clears running_ on a normal return and when an exception is thrown, so a failed
  // call does not block later ones.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{running_};

  HWND owner = ::GetActiveWindow();
  PIDLIST_ABSOLUTE rootPidl = nullptr;
  // Root 0 leaves pidlRoot null, which makes the shell start the tree at the desktop.
  if (root_ != 0) ::SHGetSpecialFolderLocation(owner, root_, &rootPidl);
  CoTaskMemory rootOwner(rootPidl);

  HiddenFolderFilter filter((options_ & ptfbShowFiles) != 0);
  // The filter is installed only with ptfbShowHidden; ptfbShowFiles alone only adds
  // BIF_BROWSEINCLUDEFILES.
  BrowseContext context{(options_ & ptfbShowHidden) ? &filter : nullptr};

  char display[MAX_PATH] = {};
  BROWSEINFOA bi{};
  bi.hwndOwner = owner;
  bi.pidlRoot = rootPidl;
  bi.pszDisplayName = display;
  bi.lpszTitle = title_.empty() ? nullptr : title_.c_str();
  bi.ulFlags = 0;
  // The newer browser brings the new-folder button and the items' context menus.
  if (options_ & (ptfbCreateDeleteButtons | ptfbContextMenus)) bi.ulFlags |= BIF_NEWDIALOGSTYLE;
  // For example, Options = ptfbContextMenus gives BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON,
  // while Options = 0 gives only BIF_NONEWFOLDERBUTTON.
  if (!(options_ & ptfbCreateDeleteButtons)) bi.ulFlags |= BIF_NONEWFOLDERBUTTON;
  if (options_ & ptfbShowFiles) bi.ulFlags |= BIF_BROWSEINCLUDEFILES;
  bi.lpfn = &BrowseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&context);

  PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderA(&bi);
  // On cancel, folder_ keeps the value from the previous confirmed call.
  if (chosen == nullptr) return false;
  CoTaskMemory chosenOwner(chosen);
  char path[MAX_PATH] = {};
  // An item with no file-system path sets folder_ to empty.
  folder_ = ::SHGetPathFromIDListA(chosen, path) ? std::string(path) : std::string();
  return true;
}

}  // namespace vlq
