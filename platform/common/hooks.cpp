// The process-messages and message-box hooks, the same on every system; what happens when no
// hook is set is each system's own (common/hooks.h).
#include "common/hooks.h"

#include <atomic>
#include <mutex>

#include "platform.h"

namespace plat {
namespace {

std::mutex g_hook_mutex;
std::function<void()> g_process_messages_hook;
// ProcessMessages runs for every block written, on every extracting thread at
// once: without a hook it must not take the lock, or the threads queue on it.
std::atomic<bool> g_process_messages_hooked{false};
MessageBoxHook g_message_box_hook;

}  // namespace

void ProcessMessages() {
  if (!g_process_messages_hooked.load(std::memory_order_acquire)) {
    detail::DefaultProcessMessages();
    return;
  }
  std::function<void()> hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_process_messages_hook;
  }
  if (hook) {
    hook();  // a copy, so the hook may replace itself
    return;
  }
  detail::DefaultProcessMessages();
}

std::function<void()> SetProcessMessagesHook(std::function<void()> hook) {
  std::lock_guard lock(g_hook_mutex);
  std::swap(g_process_messages_hook, hook);
  g_process_messages_hooked.store(static_cast<bool>(g_process_messages_hook), std::memory_order_release);
  return hook;
}

bool ShowMessageBox(const std::string& text, const std::string& caption, MessageKind kind) {
  MessageBoxHook hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_message_box_hook;
  }
  if (hook) return hook(text, caption, kind);
  return detail::DefaultShowMessageBox(text, caption, kind);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard lock(g_hook_mutex);
  std::swap(g_message_box_hook, hook);
  return hook;
}

}  // namespace plat
