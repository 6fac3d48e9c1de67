#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_unlock_commands() { return {}; }

}  // namespace zarvo
