#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_watermark_commands() { return {}; }

}  // namespace zarvo
