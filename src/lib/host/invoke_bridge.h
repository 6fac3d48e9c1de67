#pragma once

#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "lib/dispatcher.h"
#include "lib/host/host_operations.h"
#include "lib/host/reply_channel.h"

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
// "Command <name> not allowed by ACL" and runs nothing. Long replies reach
// the page in parts, which the bridge script fetches with calls of their
// own ({key, part, index}) and joins.
class InvokeBridge {
 public:
  InvokeBridge(std::string key, CommandHandler commands, HostOperations& operations)
      : key_(std::move(key)), commands_(std::move(commands)), operations_(operations) {}

  // Registers the message handler on the view's content manager.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view);

 private:
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);
  void route(const Json& call, const ReplySink& reply);
  bool from_app_page(const Json& call) const;

  std::string key_;
  CommandHandler commands_;
  HostOperations& operations_;
  WebKitWebView* view_ = nullptr;
  // Shared with the sinks of calls still running, which may answer after the bridge is gone.
  std::shared_ptr<PartedReplies> parts_ = std::make_shared<PartedReplies>();
};

}  // namespace zarvo::host
