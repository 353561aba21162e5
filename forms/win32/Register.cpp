/*
 * Registers the twelve control and component classes listed below with TClassRegistry, one
 * Register call per type, and nothing else.
 */
#include "AHMFadingLabel.h"
#include "Forms.h"
#include "LMDControls.h"
#include "PTFolderBrowseDlg.h"
#include "StdCtrls.h"
#include "ThreadedTimer.h"

namespace vlq {

void RegisterControlClasses() {
  TClassRegistry::Register<TLabel>();
  TClassRegistry::Register<TBevel>();
  TClassRegistry::Register<TButton>();
  TClassRegistry::Register<TCheckBox>();
  TClassRegistry::Register<TGroupBox>();
  TClassRegistry::Register<TPanel>();
  TClassRegistry::Register<TLMDFormFill>();
  TClassRegistry::Register<TLMDGraphicLabel>();
  TClassRegistry::Register<TLMDMeter>();
  TClassRegistry::Register<TAHMFadingLabel>();
  TClassRegistry::Register<TThreadedTimer>();
  TClassRegistry::Register<TPTFolderBrowseDlg>();
}

}  // namespace vlq
