#include "lib/host/reply_channel.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "lib/host/main_loop.h"

namespace zarvo::host {

namespace {

// Owns a reference to the WebKit reply, which may only be touched on the
// main thread, while copies of the sink travel to worker threads. Whichever
// thread drops the last copy, the reference is released on the main loop.
class PendingReply {
 public:
  explicit PendingReply(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}

  ~PendingReply() {
    WebKitScriptMessageReply* reply = reply_;
    post_to_main_loop([reply] { webkit_script_message_reply_unref(reply); });
  }

  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  bool claim() { return !answered_.exchange(true); }

  // Main thread only. The envelope is JSON text (valid UTF-8, no NUL).
  void deliver(const std::string& text) { webkit_script_message_reply_return_error_message(reply_, text.c_str()); }

 private:
  WebKitScriptMessageReply* reply_;
  std::atomic<bool> answered_{false};
};

}  // namespace

std::string reply_envelope(const Reply& reply) {
  return std::string(reply.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":") + reply.json_text() + "}";
}

std::string PartedReplies::keep(std::string text) {
  Parted parted;
  for (std::size_t end = 0; end < text.size();) {
    end = std::min(end + reply_part_bytes, text.size());
    // A part ends before a UTF-8 continuation byte, never inside a character.
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    parted.ends.push_back(end);
  }
  parted.text = std::move(text);
  const std::string id = std::to_string(++next_id_);
  const std::size_t count = parted.ends.size();
  replies_.emplace(id, std::move(parted));
  order_.push_back(id);
  while (order_.size() > kept_at_most) {
    replies_.erase(order_.front());
    order_.pop_front();
  }
  return "{\"parts\":\"" + id + "\",\"count\":" + std::to_string(count) + "}";
}

std::optional<std::string> PartedReplies::take(const std::string& id, std::size_t index) {
  auto it = replies_.find(id);
  if (it == replies_.end() || index >= it->second.ends.size()) return std::nullopt;
  Parted& parted = it->second;
  const std::size_t begin = index == 0 ? 0 : parted.ends[index - 1];
  std::string part = parted.text.substr(begin, parted.ends[index] - begin);
  if (++parted.taken == parted.ends.size()) {
    replies_.erase(it);
    std::erase(order_, id);
  }
  return part;
}

ReplySink make_reply_sink(WebKitScriptMessageReply* reply, std::shared_ptr<PartedReplies> parts) {
  auto pending = std::make_shared<PendingReply>(reply);
  return [pending, parts = std::move(parts)](Reply answer) {
    if (!pending->claim()) return;
    // Always through the loop, even on the main thread: the long-reply store
    // belongs to the main thread.
    post_to_main_loop([pending, parts, text = reply_envelope(answer)]() mutable {
      if (text.size() > reply_part_bytes) text = parts->keep(std::move(text));
      pending->deliver(text);
    });
  };
}

void send_reply_part(WebKitScriptMessageReply* reply, JSCValue* message, const std::optional<std::string>& part) {
  if (part) {
    webkit_script_message_reply_return_error_message(reply, part->c_str());
    return;
  }
  JSCValue* none = jsc_value_new_null(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, none);
  g_object_unref(none);
}

}  // namespace zarvo::host
