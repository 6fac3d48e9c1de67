#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_protect_commands() { return {}; }

}  // namespace zarvo
