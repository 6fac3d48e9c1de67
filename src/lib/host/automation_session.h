#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_context.h"

namespace zarvo::host {

// Lets a WebDriver (WebKitWebDriver, which starts the program with
// --automation) drive the main window: allows automation on the web
// context and answers a session's start with the application's name and
// version (the driver's "browserName" must equal that name) and with the
// main view as the session's browsing context. `view` must have been
// created with "is-controlled-by-automation" set. The view's `close` (the
// driver ending its session) closes the window, which ends the program.
void allow_automation(WebKitWebContext* web_context, WebKitWebView* view, GtkWidget* window,
                      const config::AppContext& context);

}  // namespace zarvo::host
