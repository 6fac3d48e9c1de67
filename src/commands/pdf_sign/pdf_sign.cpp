#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_sign_commands() { return {}; }

}  // namespace zarvo
