#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_crop_commands() { return {}; }

}  // namespace zarvo
