#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_page_numbers_commands() { return {}; }

}  // namespace zarvo
