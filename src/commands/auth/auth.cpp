#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> auth_commands() { return {}; }

}  // namespace zarvo
