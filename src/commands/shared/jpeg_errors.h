// libjpeg reports errors by longjmp and prints warnings on stderr; these
// handlers turn both into text the caller can put into a message.
#pragma once

// jpeglib.h needs size_t and FILE declared before it.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>

namespace zarvo {

// Install with install_jpeg_errors() before creating the codec. A function
// that calls into libjpeg sets `jump` with setjmp and holds nothing that needs
// a destructor across it, so the jump never skips C++ clean-up.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // The data ended before the picture did (libjpeg fills the rest with grey
  // and only warns).
  bool cut_short;
};

// Points the codec's error handling at `errors`: errors jump, the warning
// about data ending too soon sets `cut_short`, other warnings are dropped.
jpeg_error_mgr* install_jpeg_errors(JpegErrors& errors);

}  // namespace zarvo
