#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "lib/dispatcher.h"

namespace zarvo::host {

// The text handed to the page for a reply: {"ok":true,"value":<value>} or
// {"ok":false,"value":"<message>"}. The bridge script resolves or rejects
// with "value".
std::string reply_envelope(const Reply& reply);

// Replies longer than this reach the page in parts, each fetched by the page
// in a call of its own, so neither process is held up for long by one
// message (a page image at two device pixels per CSS pixel is over ten
// megabytes as Base64). Parts travel as text, which costs the main thread a
// few milliseconds a megabyte, not as a script value, which costs tens. Each
// fetch waits for the page's next turn, which a busy page (a screen just
// left, the cores all busy) gives only every tenth of a second or more: in
// parts of a quarter megabyte a photo page's image took seconds to arrive.
constexpr std::size_t reply_part_bytes = 2 * 1024 * 1024;

// Long replies waiting for the page to fetch them part by part. Main thread
// only. A reply is dropped with its last part; the oldest go first when
// more are waiting than a page ever fetches at once (a page that was left
// midway never asks again).
class PartedReplies {
 public:
  // Keeps `text` in parts of about reply_part_bytes, cut between UTF-8
  // characters. Returns what the page gets instead: {"parts":"<id>","count":<n>}.
  std::string keep(std::string text);

  // Part `index` of the reply `id`; none when there is no such part.
  std::optional<std::string> take(const std::string& id, std::size_t index);

  std::size_t waiting() const { return replies_.size(); }

  static constexpr std::size_t kept_at_most = 16;

 private:
  struct Parted {
    std::string text;
    std::vector<std::size_t> ends;  // where each part ends in `text`
    std::size_t taken = 0;
  };
  std::map<std::string, Parted> replies_;
  std::deque<std::string> order_;  // oldest first
  unsigned long long next_id_ = 0;
};

// The way back for one invoke call. The sink may be called from any thread
// (commands answer from worker threads); the answer is handed to the web
// view on the main loop, in parts (through `parts`) when it is long. Only
// the first call counts. Called on the main thread, inside the script
// message handler.
//
// An answer given after the handler returned carries no script value:
// WebKit reads a reply value inside the script context it holds at the
// moment of the reply, and drops that context after a second without
// messages for a new one (a separate engine). A value made earlier, in the
// context the message came with, would then be read by another engine,
// which damages both engines' memory. So the answer travels as the text of
// webkit_script_message_reply_return_error_message, which involves no
// engine, and the bridge script reads it from there.
ReplySink make_reply_sink(WebKitScriptMessageReply* reply, std::shared_ptr<PartedReplies> parts);

// Answers a call for one part of a long reply with the part's text (as the
// text of a rejection, like every answer), or with null when there is no such
// part, at once: called on the main thread inside the script message handler,
// whose `message` gives the context that WebKit reads the null in.
void send_reply_part(WebKitScriptMessageReply* reply, JSCValue* message, const std::optional<std::string>& part);

}  // namespace zarvo::host
