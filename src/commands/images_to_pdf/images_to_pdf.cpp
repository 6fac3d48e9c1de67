#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> images_to_pdf_commands() { return {}; }

}  // namespace zarvo
