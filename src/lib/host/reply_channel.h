#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "lib/dispatcher.h"

namespace zarvo::host {

// The text handed to the page for a reply: {"ok":true,"value":<value>} or
// {"ok":false,"value":"<message>"}. The bridge script resolves or rejects
// with "value".
std::string reply_envelope(const Reply& reply);

// The way back for one invoke call. The sink may be called from any thread
// (commands answer from worker threads); the answer is handed to the web
// view on the main loop. Only the first call counts. Called on the main
// thread, inside the script message handler.
ReplySink make_reply_sink(WebKitScriptMessageReply* reply, JSCContext* context);

}  // namespace zarvo::host
