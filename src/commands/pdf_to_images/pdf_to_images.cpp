#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_to_images_commands() { return {}; }

}  // namespace zarvo
