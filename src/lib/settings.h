#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#ifndef ZARVO_PYTHON
#define ZARVO_PYTHON "/usr/bin/python3"
#endif
#ifndef ZARVO_QPDF
#define ZARVO_QPDF "qpdf"
#endif
#ifndef ZARVO_ACCOUNT_ORIGIN
#define ZARVO_ACCOUNT_ORIGIN "https://accounts.zarvo.invalid"
#endif

namespace zarvo {

// Programs and services the commands use. The program itself always runs with
// the compiled-in defaults; tests construct other values to exercise missing
// or misbehaving helpers.
struct Settings {
  // Interpreter for the embedded scripts (needs pikepdf, fitz, reportlab).
  std::string python = ZARVO_PYTHON;
  // The qpdf program, fallback of protect and unlock.
  std::string qpdf = ZARVO_QPDF;
  // Protect and unlock write their output in this process and run their
  // helpers (the script, then qpdf) only when the library cannot; tests turn
  // this off to exercise the helpers on files the library reads.
  bool security_in_process = true;
  // Chromium-family browsers html_to_pdf tries, in order: the distribution's
  // Chromium, then Chrome, Edge, Brave. Each is the browser program itself,
  // not a launcher script (Debian's /usr/bin/chromium handles some arguments
  // on its own).
  std::vector<std::string> browsers = {
      "/usr/lib/chromium/chromium",
      "/opt/google/chrome/chrome",
      "/opt/microsoft/msedge/msedge",
      "/opt/brave.com/brave/brave",
  };
  // How long one browser run may take; a page that never finishes loading
  // must not keep the command waiting forever.
  std::chrono::milliseconds browser_time_limit{std::chrono::seconds(120)};

  // Limits on each helper that draws or reads pages: the time one page may
  // take (a small file can hold a page that would take days to draw) and the
  // address space of the helper. The README states them.
  std::chrono::milliseconds page_time_limit{std::chrono::seconds(60)};
  std::uint64_t helper_memory_limit = std::uint64_t{1} << 30;

  // The account service: https scheme, host and port, no trailing slash.
  std::string account_origin = ZARVO_ACCOUNT_ORIGIN;
  // Service name of the session's entries in the credential store; tests use
  // names of their own so they never touch a real session.
  std::string credential_service = "com.brenquist.zarvo";
  // Tests only: a CA certificate file trusted in addition to the system's, for
  // a stand-in account service on this machine. Empty in the program.
  std::string account_test_ca_file;
  // Limits on each request to the account service, so that a service that
  // does not answer cannot hold a sign-out (or anything else) for long.
  std::chrono::milliseconds account_connect_time_limit{10'000};
  std::chrono::milliseconds account_request_time_limit{20'000};
};

}  // namespace zarvo
