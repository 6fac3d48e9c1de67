#pragma once

#include <string>
#include <string_view>

namespace zarvo::host {

// The front end is served from the custom scheme "zarvo" under the host
// "app": zarvo://app/index.html. Everything on that origin is the app's own.
inline constexpr const char* app_scheme = "zarvo";
inline constexpr std::string_view app_origin = "zarvo://app";

// "zarvo://app/" followed by a page path relative to the origin.
std::string app_page_url(std::string_view page);

// True for URLs on the app origin (no user info, no port, no other host).
bool is_app_url(std::string_view url);

// data: and blob: documents, which frames inside the app's pages may show
// (a PDF preview in an iframe, for example). They run with an opaque origin,
// get no bridge, and may not replace the top-level page.
bool is_inline_document_url(std::string_view url);

}  // namespace zarvo::host
