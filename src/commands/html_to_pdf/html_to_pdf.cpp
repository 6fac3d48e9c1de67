#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> html_to_pdf_commands() { return {}; }

}  // namespace zarvo
