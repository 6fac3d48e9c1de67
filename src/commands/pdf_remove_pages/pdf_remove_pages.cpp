#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_remove_pages_commands() { return {}; }

}  // namespace zarvo
