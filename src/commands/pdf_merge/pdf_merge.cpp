#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_merge_commands() { return {}; }

}  // namespace zarvo
