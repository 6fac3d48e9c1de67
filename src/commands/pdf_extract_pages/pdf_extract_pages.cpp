#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_extract_pages_commands() { return {}; }

}  // namespace zarvo
