#pragma once

// HTTPS requests to the account service.

#include <optional>
#include <string>
#include <string_view>

#include "lib/json.h"
#include "lib/settings.h"

namespace zarvo::auth {

// How one request ended. Exactly one of three: no reply came (network
// error), a reply came but its body could not be read (body error), or a
// whole reply.
struct Exchange {
  long status = 0;
  std::string body;
  std::optional<std::string> network_error;
  std::optional<std::string> body_error;
};

// One client per command call: its connections and nothing else are shared
// between the requests it sends. Certificates and host names are always
// checked, only https is spoken, redirects are not followed, and every
// request has a connect and a total time limit. No request or reply is
// written anywhere.
class AccountClient {
 public:
  explicit AccountClient(const Settings& settings);
  ~AccountClient();
  AccountClient(const AccountClient&) = delete;
  AccountClient& operator=(const AccountClient&) = delete;

  // POST origin + path with a compact JSON body; reads the whole reply.
  Exchange post(std::string_view path, const Json& body);
  // GET origin + path with the token as a bearer token; reads the whole reply.
  Exchange get_with_bearer(std::string_view path, std::string_view token);
  // POST that waits only for the reply's status and headers (or a failure);
  // the outcome is of no interest to the caller.
  void post_and_forget(std::string_view path, const Json& body);

 private:
  struct Request;
  Exchange send(const Request& request);

  Settings settings_;
  void* handle_;  // CURL*, kept out of this header
};

}  // namespace zarvo::auth
