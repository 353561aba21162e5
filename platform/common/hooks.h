// What each system does when no process-messages or message-box hook is set; not part of the
// interface.
#pragma once

#include <string>

#include "platform.h"

namespace plat::detail {

// Runs the pending window messages of this thread once.
void DefaultProcessMessages();
// Shows the box and returns the answer as ShowMessageBox does.
bool DefaultShowMessageBox(const std::string& text, const std::string& caption, MessageKind kind);

}  // namespace plat::detail
