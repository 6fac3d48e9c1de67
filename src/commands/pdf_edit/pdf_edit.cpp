#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_edit_commands() { return {}; }

}  // namespace zarvo
