#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_organize_commands() { return {}; }

}  // namespace zarvo
