#pragma once

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace zarvo::host {

// Name of the web view's script message handler that carries invoke calls.
inline constexpr const char* invoke_handler_name = "zarvo";

// The script every app page gets before its own scripts run: the invoke
// bridge (window.__ZARVO__.invoke), the link-click opener and the native
// alert/confirm replacements. The per-run key is baked into the bridge; the
// handler accepts only calls that carry it.
std::string page_script(std::string_view invoke_key);

// Adds page_script() to the top frame of pages on the app origin only, so
// no foreign page or frame ever sees the key.
void install_page_script(WebKitUserContentManager* manager, std::string_view invoke_key);

}  // namespace zarvo::host
