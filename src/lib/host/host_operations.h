#pragma once

// The host's own services, which the page calls through the same invoke
// bridge as the program's commands, under these names (the front end uses
// exactly these):
//
//   plugin:dialog|open      {filters: [{name, extensions: ["pdf"]}], multiple}
//                           -> null (cancelled), a path, or a list of paths
//                              when `multiple` is true
//   plugin:dialog|save      {filters, defaultPath}
//                           -> null (cancelled) or the chosen path;
//                              `defaultPath` is a file name or a whole path;
//                              replacing an existing file is confirmed first
//   plugin:dialog|message   {message} -> null once the box is closed
//   plugin:dialog|confirm   {message} -> true (OK) or false
//   plugin:opener|open_url  {url} -> null once handed to the system's default
//                           handler; a URL outside mailto:, tel:, http://,
//                           https:// rejects with "Not allowed to open url <url>"
//
// In automation mode the dialogs are answered from a file and the opener
// only records the URL (scripted_dialogs.h).
//
// Each is checked against the capability set of the calling window; a name
// beginning with "plugin:" that the set does not grant rejects with
// "Command <name> not allowed by ACL". Failures reject with a message
// string, like the program's commands.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "config/app_context.h"
#include "lib/dispatcher.h"
#include "lib/host/scripted_dialogs.h"

namespace zarvo::host {

// Hands a URL to the system's default handler, then calls `done` with
// nothing or the failure's text.
using UrlLauncher =
    std::function<void(const std::string& url, std::function<void(std::optional<std::string> error)> done)>;

// The launcher of the shipped program: GIO's default handler for the URL's
// scheme (a browser, a mail or telephony program), started directly, never
// through a shell.
UrlLauncher system_url_launcher();

// The launcher of automation mode: records the URL in the dialog log and
// starts nothing, so a test never opens a real browser.
UrlLauncher recording_url_launcher(ScriptedDialogs& scripted);

class HostOperations {
 public:
  // With `scripted` (automation mode), dialogs are answered by it instead
  // of GTK; it must outlive this object.
  HostOperations(const config::AppContext& context, UrlLauncher launcher, ScriptedDialogs* scripted = nullptr)
      : context_(context), launcher_(std::move(launcher)), scripted_(scripted) {}

  // The window that dialogs belong to; set once it exists.
  void set_parent(GtkWindow* parent, std::string window_label) {
    parent_ = parent;
    window_label_ = std::move(window_label);
  }

  // Runs one host operation for the page. Main thread only; the answer goes
  // to `reply` exactly once (dialogs answer when they close).
  void run(std::string_view operation, const Json& args, const ReplySink& reply);

 private:
  void open_file(std::string_view operation, const Json& args, const ReplySink& reply);
  void save_file(std::string_view operation, const Json& args, const ReplySink& reply);
  void message(std::string_view operation, const Json& args, const ReplySink& reply, bool confirm);
  void open_url(std::string_view operation, const Json& args, const ReplySink& reply);

  const config::AppContext& context_;
  UrlLauncher launcher_;
  ScriptedDialogs* scripted_;
  GtkWindow* parent_ = nullptr;
  std::string window_label_;
};

std::string not_allowed_message(std::string_view command);

}  // namespace zarvo::host
