// The installer's entry: the application object, the four forms in their fixed order, the loop.
//
// The order matters: the backdrop comes first (it is the main form and names the application),
// and the destination page proposes its folder while it is created, before the install page
// exists. When the loop ends the forms are freed, last created first.
#include <windows.h>

#include <exception>

#include "Forms.h"
#include "Path.h"
#include "Texts.h"
#include "back.h"
#include "copy.h"
#include "license.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  vlq::TApplication application;
  try {
    application.Initialize();
    wizard::RegisterWizardComponents();
    application.SetTitle(wizard::kFirstTitle);
    application.CreateForm(wizard::backform);
    application.CreateForm(wizard::licform);
    application.CreateForm(wizard::pathform);
    application.CreateForm(wizard::CopyForm);
    application.Run();
  } catch (...) {
    application.HandleException(std::current_exception());
  }
  application.DestroyForms();
  return 0;
}
