#include "lib/host/page_scripts.h"

#include "lib/host/app_origin.h"

namespace zarvo::host {

namespace {

// Runs first. Sends {key, command, args} to the native handler and unwraps
// its answer, the JSON text {"ok": bool, "value": ...}: the promise resolves
// with the value or rejects with it (a message string). The native side
// hands that text over as the message of the posted message's rejection
// (it carries no script value; see reply_channel.h). A long answer comes
// as {"parts": id, "count": n} instead: its parts are fetched one call at a
// time ({key, part, index}), each the text of the rejection like any answer
// (a part no longer there resolves with null), and joined.
// The key and the native postMessage are captured here, before any page
// script can touch them.
constexpr std::string_view bridge_js = R"JS(
  const handler = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.%HANDLER%;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse;
  const join = Array.prototype.join;
  const lost = (command) => "The reply of " + command + " was lost on its way to the page";
  const answerText = async (message) => {
    try {
      await post(message);
    } catch (error) {
      if (error !== null && typeof error === "object" && typeof error.message === "string") return error.message;
    }
    return null;
  };
  const invoke = async (command, args) => {
    command = String(command);
    let reply;
    try {
      reply = parse(await answerText({ key, command, args: args === undefined ? {} : args }));
    } catch {
      reply = null;
    }
    if (reply === null || typeof reply !== "object") throw lost(command);
    if (typeof reply.parts === "string") {
      const parts = [];
      for (let index = 0; index < reply.count; index++) {
        const part = await answerText({ key, part: reply.parts, index });
        if (typeof part !== "string") throw lost(command);
        parts[index] = part;
      }
      reply = parse(join.call(parts, ""));
    }
    if (reply.ok) return reply.value;
    throw reply.value;
  };
  Object.defineProperty(window, "__ZARVO__", {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: false,
  });
)JS";

// Links that open in a new window (target "_blank"), or are clicked with Ctrl
// or Shift, go to the system's handler when they are web, mail or telephone
// addresses. Listening on the window in the bubbling phase lets the page's
// own handlers cancel the click first.
constexpr std::string_view opener_js = R"JS(
  const externalSchemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof Element && node.tagName === "A");
    if (!anchor || !anchor.hasAttribute("href")) return;
    if (!(anchor.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(anchor.href); } catch { return; }
    if (!externalSchemes.includes(url.protocol)) return;
    event.preventDefault();
    invoke("plugin:opener|open_url", { url: anchor.href }).catch(() => {});
  });
)JS";

// alert shows a native message box and returns at once; confirm becomes
// asynchronous and resolves to the user's answer.
constexpr std::string_view dialogs_js = R"JS(
  const text = (value) => (value === undefined ? "" : String(value));
  window.alert = (message) => {
    invoke("plugin:dialog|message", { message: text(message) }).catch(() => {});
  };
  window.confirm = (message) => invoke("plugin:dialog|confirm", { message: text(message) });
)JS";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string page_script(std::string_view invoke_key) {
  std::string script = "(() => {\n  \"use strict\";\n  const key = \"%KEY%\";";
  script += bridge_js;
  script += opener_js;
  script += dialogs_js;
  script += "})();\n";
  replace_all(script, "%HANDLER%", invoke_handler_name);
  replace_all(script, "%KEY%", invoke_key);  // hex digits only
  return script;
}

void install_page_script(WebKitUserContentManager* manager, std::string_view invoke_key) {
  const std::string allow = std::string(app_origin) + "/*";
  const gchar* const allow_list[] = {allow.c_str(), nullptr};
  const std::string source = page_script(invoke_key);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace zarvo::host
