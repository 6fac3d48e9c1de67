#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_repair_commands() { return {}; }

}  // namespace zarvo
