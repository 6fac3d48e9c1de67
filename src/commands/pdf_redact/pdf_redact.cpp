#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_redact_commands() { return {}; }

}  // namespace zarvo
