#include "lib/format.h"

#include <glib.h>

namespace zarvo {

std::string base64_text(std::string_view bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text = encoded;
  g_free(encoded);
  return text;
}

}  // namespace zarvo
