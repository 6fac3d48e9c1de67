#include "lib/host/reply_channel.h"

#include <atomic>
#include <memory>

#include "lib/host/main_loop.h"

namespace zarvo::host {

namespace {

// Owns references to WebKit objects, which may only be touched on the main
// thread, while copies of the sink travel to worker threads. Whichever
// thread drops the last copy, the references are released on the main loop.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~PendingReply() {
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    post_to_main_loop([reply, context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  bool claim() { return !answered_.exchange(true); }

  // Main thread only.
  void deliver(const std::string& text) {
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

}  // namespace

std::string reply_envelope(const Reply& reply) {
  return std::string(reply.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":") + reply.json_text() + "}";
}

ReplySink make_reply_sink(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto pending = std::make_shared<PendingReply>(reply, context);
  return [pending](Reply answer) {
    if (!pending->claim()) return;
    // Always through the loop, even on the main thread, so a synchronous
    // answer never reaches WebKit from inside its own signal handler.
    post_to_main_loop([pending, text = reply_envelope(answer)] { pending->deliver(text); });
  };
}

}  // namespace zarvo::host
