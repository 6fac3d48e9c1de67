/*
 * Builds JSON objects from tool results, each field stored under its own name.
 */
#include "lib/records.h"

namespace zarvo {

Json OutputResult::to_json() const {
  Json j = Json::object();
  j["output_path"] = output_path;
  j["message"] = message;
  return j;
}

// A zero total_pages is still written, never left out.
Json OutputPagesResult::to_json() const {
  Json j = Json::object();
  j["output_path"] = output_path;
  j["total_pages"] = total_pages;
  j["message"] = message;
  return j;
}

}  // namespace zarvo
