#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_compare_commands() { return {}; }

}  // namespace zarvo
