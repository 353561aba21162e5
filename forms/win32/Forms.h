// Forms, the application object and the screen.
//
// A form is a top-level window whose design data lives in an RCDATA resource named after its class
// ("Tlicform"). TApplication::CreateForm constructs the form, points the caller's reference at it,
// then reads the resource into it, creates its windows and runs its OnCreate, so a form's create
// handler can already reach the forms created before it, as the wizard's do.
//
// Every form is owned by the application's hidden window (class "TApplication", titled with the
// application title), which is what the taskbar shows; the forms themselves stay off the taskbar.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "Controls.h"
#include "StdCtrls.h"

namespace vlq {

enum TFormBorderStyle : int32_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : uint32_t {
  biSystemMenu = 1u << 0,
  biMinimize = 1u << 1,
  biMaximize = 1u << 2,
  biHelp = 1u << 3
};
using TBorderIcons = uint32_t;
enum TPosition : int32_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter
};
enum TFormStyle : int32_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState : int32_t { wsNormal, wsMinimized, wsMaximized };

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A resource (form stream) the program does not carry: "Resource Tfoo not found".
class EResNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TForm : public TWinControl {
  VLQ_PUBLISHED(TForm)
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // Reads the form's stream resource, creates its windows and runs OnCreate.
  void Create();
  // Runs OnDestroy; the application calls it before freeing the form.
  void DoDestroy();
  // True while the form's stream is being read into it.
  bool Loading() const { return loading_; }

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle v) { borderStyle_ = v; }
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons v) { borderIcons_ = v; }
  TPosition Position() const { return position_; }
  void SetPosition(TPosition v) { position_ = v; }
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle v) { formStyle_ = v; }
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState v);
  int32_t ClientWidth() const;
  void SetClientWidth(int32_t v);
  int32_t ClientHeight() const;
  void SetClientHeight(int32_t v);

  void SetVisible(bool v) override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  // Shows the form and brings it to the front.
  void Show();
  void Hide() { SetVisible(false); }
  void BringToFront();
  // Makes the form the active window.
  void Activate();
  // The close request: OnCloseQuery decides; a permitted close hides the form, or ends the
  // application when it is the main form.
  void Close();
  bool CloseQuery();

  // Increases, across all forms, every time a form is shown or hidden: tells in which order forms
  // changed their visibility.
  uint32_t VisibilityStamp() const { return visibilityStamp_; }

  // The enabled, visible button marked Default, or nullptr.
  TButton* DefaultButton();

  const TBindings* Bindings() const override { return &bindings_; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnDestroy;

  // A component that paints the form's background instead of its colour (a gradient fill).
  using BackgroundPainter = std::function<void(HDC dc, const RECT& client)>;
  void SetBackgroundPainter(BackgroundPainter painter);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void PaintBackground(HDC dc, const RECT& client) override;

  // Handler names and component fields the stream binds; derived forms fill it in their
  // constructors.
  TBindings bindings_;

 private:
  void FocusFirstControl();

  TFormBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TPosition position_ = poDesigned;
  TFormStyle formStyle_ = fsNormal;
  TWindowState windowState_ = wsNormal;
  int32_t clientWidth_ = 0;
  int32_t clientHeight_ = 0;
  HWND lastFocus_ = nullptr;
  BackgroundPainter background_;
  bool loading_ = false;
  bool destroyed_ = false;
  uint32_t visibilityStamp_ = 0;
};

class TApplication : public TComponent {
  VLQ_PUBLISHED(TApplication)
 public:
  TApplication();
  ~TApplication() override;

  // COM for this thread, the class registry, the application window.
  void Initialize();

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  // The full path of the running program.
  std::string ExeName() const;
  HWND Handle() const { return window_.get(); }

  // Creates a form of class T: reference points at it before its stream is read and its OnCreate
  // runs. The first form created is the main form.
  template <class T>
  void CreateForm(T*& reference) {
    T* form = new T(this);
    reference = form;
    forms_.push_back(Entry{form, [&reference] { reference = nullptr; }});
    if (mainForm_ == nullptr) mainForm_ = form;
    form->Create();
  }
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and runs the message loop until Terminate; then frees the forms, last
  // created first, each after its OnDestroy.
  void Run();
  // Processes the messages waiting in the queue, once, and returns.
  void ProcessMessages();
  // Paints what is waiting to be painted and puts it on the screen, leaving input, timers and
  // posted messages queued for the loop. A handler that keeps the thread busy calls it after a
  // change it wants seen: windows draw into a surface the system shows only once their thread
  // looks at its queue again (Wine shows nothing new before that; Windows may mark the window
  // as not responding).
  void ProcessPaintMessages();
  // Waits `ms` milliseconds the way Sleep does for the user (input stays queued), with the
  // windows kept painted meanwhile.
  void WaitPainted(uint32_t ms);
  // Asks the message loop to end once the running handler returns.
  void Terminate();
  bool Terminated() const { return terminated_; }
  void Minimize();

  // The default handler: the error's text in a message box with the error icon and OK, captioned
  // with the title; a full stop is added when the text's last character sorts after ".".
  void HandleException(std::exception_ptr error);
  static std::string ExceptionText(std::exception_ptr error);
  static std::string WithFullStop(std::string text);

  void DestroyForms();

 private:
  struct Entry {
    TForm* form;
    std::function<void()> clear_reference;
  };
  // Handles keyboard navigation for the form the message is aimed at: Enter presses the focused
  // or the default button, Tab moves the focus. True when the message was consumed.
  bool IsDialogKey(MSG& msg);
  void Dispatch(MSG& msg);

  ComApartment com_;
  WindowHandle window_;
  std::string title_;
  std::vector<Entry> forms_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool inException_ = false;
};

class TScreen {
 public:
  int Width() const { return ::GetSystemMetrics(SM_CXSCREEN); }
  int Height() const { return ::GetSystemMetrics(SM_CYSCREEN); }
};

// The one application and screen of the process, as the forms reach them.
extern TApplication* Application;
extern TScreen* Screen;

// Registers every class of this library with the class registry (Initialize calls it).
void RegisterControlClasses();

}  // namespace vlq
