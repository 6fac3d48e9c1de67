#pragma once

#include <string>

#include "config/app_context.h"
#include "lib/host/host_operations.h"
#include "lib/host/invoke_bridge.h"

namespace zarvo::host {

// Creates the window "main" from its settings with the web view inside,
// showing the start page from the embedded assets, and shows it. Closing it
// ends the GTK loop. With `automation`, a WebDriver may drive the window
// (automation_session.h). Needs GTK initialised; the context, bridge and
// operations must outlive the loop.
void open_main_window(const config::AppContext& context, const std::string& invoke_key, InvokeBridge& bridge,
                      HostOperations& operations, bool automation);

}  // namespace zarvo::host
