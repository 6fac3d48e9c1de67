// zarvo-account-test: the program as shipped, except that its account
// commands talk to a stand-in account service on this machine:
//
//   ZARVO_TEST_ACCOUNT_ORIGIN   the service's origin (https://127.0.0.1:PORT)
//   ZARVO_TEST_ACCOUNT_CA       a CA certificate file trusted for it
//
// Test builds only: the shipped program always uses the compiled-in origin.
#include <cstdlib>

#include "lib/host/run.h"

int main(int argc, char** argv) {
  zarvo::Settings settings;
  if (const char* origin = std::getenv("ZARVO_TEST_ACCOUNT_ORIGIN")) settings.account_origin = origin;
  if (const char* ca = std::getenv("ZARVO_TEST_ACCOUNT_CA")) settings.account_test_ca_file = ca;
  zarvo::run(argc, argv, std::move(settings));
}
