#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "lib/host/host_operations.h"
#include "lib/host/invoke_bridge.h"

namespace zarvo::host {

// What the program plugs into the host.
struct HostSetup {
  config::AssetTable assets;  // handed to build_context
  std::function<config::AppContext(config::AssetTable)> build_context;
  CommandHandler commands;
  UrlLauncher launch_url;  // empty: the system's default handler
  // Started with --automation: a WebDriver may drive the window, and the
  // dialogs and the opener are scripted (scripted_dialogs.h), replacing
  // `launch_url`.
  bool automation = false;
};

// Whether the command line asks for automation mode ("--automation").
bool automation_requested(int argc, char** argv);

// Starts the program: draws this run's invoke key, builds the application
// context on a start-up thread with an 8 MiB stack (joined at once), opens
// the window "main" and runs the GTK loop. When the window is closed the
// process ends with exit code 0 at once, without waiting for commands still
// running on worker threads (nothing joins them, and ending without static
// destruction keeps them from touching destroyed objects). Every start-up
// failure ends the process with a message on standard error and exit code
// 101, before any window exists.
[[noreturn]] void run_app(HostSetup setup);

// A fatal stop: the message on standard error, then exit code 101.
[[noreturn]] void fatal_stop(std::string_view message) noexcept;

// "error while running the application: <detail>", the message of a host
// that cannot start or run.
std::string host_failure_message(std::string_view detail);

}  // namespace zarvo::host
