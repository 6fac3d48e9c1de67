#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "lib/json.h"
#include "lib/settings.h"
#include "support/test_support.h"

namespace zarvo::test {

// A stand-in account service on 127.0.0.1 speaking HTTPS with a certificate
// of a test CA made for it (tests/data/auth/account_service.py). It answers
// each path with the replies planned for it, in order, and logs every
// request it receives.
class AccountServiceStub {
 public:
  enum class Certificate { trusted, stranger, wrong_host };

  // plan: {"/api/auth/login": [{"status": 200, "json": {...}}, ...], ...};
  // see the script for the forms of a reply.
  explicit AccountServiceStub(const Json& plan, Certificate certificate = Certificate::trusted);
  ~AccountServiceStub();
  AccountServiceStub(const AccountServiceStub&) = delete;
  AccountServiceStub& operator=(const AccountServiceStub&) = delete;

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string ca_file() const { return scratch_.path("ca.pem"); }

  // Settings that reach this service and trust its CA.
  Settings settings(const std::string& credential_service) const;

  // The requests received so far: method, path, authorization, content_type, body.
  std::vector<Json> requests() const;

 private:
  Scratch scratch_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace zarvo::test
