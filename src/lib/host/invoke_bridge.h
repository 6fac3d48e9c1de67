#pragma once

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "lib/dispatcher.h"
#include "lib/host/host_operations.h"

namespace zarvo::host {

// Takes one call of a program command. False when the name is not a
// command; the bridge then answers "Command <name> not found".
using CommandHandler = std::function<bool(CommandCall)>;

// Receives the page's invoke calls ({key, command, args}) from the script
// message handler and routes them: host operations ("plugin:...") to
// HostOperations, everything else to the command handler. Only calls from
// the app's own top-level page are taken: the call must carry this run's key
// (which only the bridge script on app pages knows) and the web view must
// show an app page; any other call is refused with
// "Command <name> not allowed by ACL" and runs nothing.
class InvokeBridge {
 public:
  InvokeBridge(std::string key, CommandHandler commands, HostOperations& operations)
      : key_(std::move(key)), commands_(std::move(commands)), operations_(operations) {}

  // Registers the message handler on the view's content manager.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view);

 private:
  void handle(JSCValue* message, const ReplySink& reply);
  bool from_app_page(const Json& call) const;

  std::string key_;
  CommandHandler commands_;
  HostOperations& operations_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace zarvo::host
