#pragma once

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
};

}  // namespace zarvo
