#pragma once

#include <chrono>
#include <string>
#include <vector>

#ifndef ZARVO_PYTHON
#define ZARVO_PYTHON "/usr/bin/python3"
#endif
#ifndef ZARVO_QPDF
#define ZARVO_QPDF "qpdf"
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
};

}  // namespace zarvo
