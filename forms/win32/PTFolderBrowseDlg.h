// TPTFolderBrowseDlg: the shell's folder browser as a component.
//
// The tree starts at the special folder named by Root (a CSIDL value; 0x11 is My Computer). The
// options add the new-folder button and the shell's context menus on items (the browser's newer
// style) and list hidden folders too (through a folder filter that asks the shell for them).
#pragma once

#include <string>

#include "Classes.h"

namespace vlq {

enum TPTFolderBrowseOption : uint32_t {
  ptfbCreateDeleteButtons = 1u << 0,
  ptfbContextMenus = 1u << 1,
  ptfbShowHidden = 1u << 2,
  ptfbShowFiles = 1u << 3,
};
using TPTFolderBrowseOptions = uint32_t;

class TPTFolderBrowseDlg : public TComponent {
  VLQ_PUBLISHED(TPTFolderBrowseDlg)
 public:
  explicit TPTFolderBrowseDlg(TComponent* owner) : TComponent(owner) {}

  int32_t Root() const { return root_; }
  void SetRoot(int32_t v) { root_ = v; }
  TPTFolderBrowseOptions Options() const { return options_; }
  void SetOptions(TPTFolderBrowseOptions v) { options_ = v; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& v) { title_ = v; }

  // Runs the dialog modally over the active window; true when the user confirmed a selection.
  // Refuses (throws) while the same dialog is already open.
  bool Execute();
  // The confirmed item's file-system path ("C:\" for a drive root, no trailing backslash for a
  // folder), or empty when the item has none (My Computer itself).
  const std::string& Folder() const { return folder_; }

 private:
  int32_t root_ = 0;
  TPTFolderBrowseOptions options_ = 0;
  std::string title_;
  std::string folder_;
  bool running_ = false;
};

}  // namespace vlq
