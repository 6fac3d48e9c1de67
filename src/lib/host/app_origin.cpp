#include "lib/host/app_origin.h"

namespace zarvo::host {

std::string app_page_url(std::string_view page) {
  std::string url(app_origin);
  url += '/';
  url += page;
  return url;
}

bool is_app_url(std::string_view url) {
  // The web view hands over normalised URLs (lower-case scheme and host), so
  // a prefix test followed by the end of the origin is exact. "zarvo://app@x"
  // and "zarvo://app:1" do not pass.
  if (!url.starts_with(app_origin)) return false;
  if (url.size() == app_origin.size()) return true;
  char next = url[app_origin.size()];
  return next == '/' || next == '?' || next == '#';
}

bool is_inline_document_url(std::string_view url) {
  return url.starts_with("data:") || url.starts_with("blob:");
}

}  // namespace zarvo::host
