/*
 * Takes the messages the page posts to the script handler and turns each into one of three things:
 * the fetch of a further part of a long reply, a host operation or a program command. Each message
 * is parsed to JSON and checked for its origin before anything acts on it. The parts store is
 * shared between the sinks, which get it when they are made, and the later fetches that take from
 * it.
 */
#include "lib/host/invoke_bridge.h"

#include "config/capabilities.h"
#include "lib/host/app_origin.h"
#include "lib/host/page_scripts.h"
#include "lib/host/reply_channel.h"

namespace zarvo::host {

namespace {

std::string string_field(const Json& call, const char* key) {
  if (!call.is_object()) return {};
  auto it = call.find(key);
  return it != call.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Text that does not parse becomes null instead of throwing, and string_field then finds no fields
// in it.
Json parse_message(JSCValue* message) {
  gchar* text = jsc_value_to_json(message, 0);
  if (!text) return nullptr;
  Json call = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  g_free(text);
  return call.is_discarded() ? Json(nullptr) : call;
}

}  // namespace

// The signal is connected before the handler is registered, so no message can arrive unheard. The
// raw `this` means the bridge must outlive the manager's signals.
void InvokeBridge::attach(WebKitUserContentManager* manager, WebKitWebView* view) {
  view_ = view;
  const std::string signal = std::string("script-message-with-reply-received::") + invoke_handler_name;
  g_signal_connect(manager, signal.c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) -> gboolean {
                     try {
                       static_cast<InvokeBridge*>(self)->handle(message, reply);
                     } catch (...) {  // nothing may escape into WebKit
                     }
                     return TRUE;  // the reply is ours to send
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, invoke_handler_name, nullptr);
}

// The address is read from the view at each call, so a page that has navigated away loses access
// even with the right key.
bool InvokeBridge::from_app_page(const Json& call) const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && is_app_url(uri) && string_field(call, "key") == key_;
}

void InvokeBridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  const Json call = parse_message(message);
  if (from_app_page(call) && call.contains("part")) {
    // A missing, negative or fractional index leaves `part` empty, and the fetch is still
    // answered.
    const Json& index = call.contains("index") ? call["index"] : Json();
    std::optional<std::string> part;
    if (index.is_number_unsigned()) part = parts_->take(string_field(call, "part"), index.get<std::size_t>());
    send_reply_part(reply, message, part);
    return;
  }
  ReplySink sink = make_reply_sink(reply, parts_);
  try {
    route(call, sink);
  } catch (const std::exception& e) {
    sink(Reply::failure(e.what()));
  }
}

void InvokeBridge::route(const Json& call, const ReplySink& reply) {
  const std::string command = string_field(call, "command");
  if (!from_app_page(call)) {
    reply(Reply::failure(not_allowed_message(command)));
    return;
  }
  // Copied out of `call`, which dies when handle returns, while a command may still be running.
  Json args = call.contains("args") ? call["args"] : Json::object();
  if (config::is_host_operation(command)) {
    operations_.run(command, args, reply);
    return;
  }
  if (!commands_(CommandCall{command, std::move(args), reply})) reply(Reply::failure(Dispatcher::not_found_message(command)));
}

}  // namespace zarvo::host
