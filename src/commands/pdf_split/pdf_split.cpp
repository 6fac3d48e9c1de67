#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_split_commands() { return {}; }

}  // namespace zarvo
