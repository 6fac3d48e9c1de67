#include "commands/shared/jpeg_errors.h"

#include <jerror.h>

namespace zarvo {
namespace {

void jpeg_on_error(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->manager.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings about stray bytes are common in camera files and harmless; the
// end of the data coming too soon means the picture is incomplete.
void jpeg_on_message(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level < 0 && errors->manager.msg_code == JWRN_JPEG_EOF) {
    errors->cut_short = true;
    errors->manager.format_message(info, errors->message);
  }
}

}  // namespace

jpeg_error_mgr* install_jpeg_errors(JpegErrors& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
  manager->error_exit = jpeg_on_error;
  manager->emit_message = jpeg_on_message;
  return manager;
}

}  // namespace zarvo
