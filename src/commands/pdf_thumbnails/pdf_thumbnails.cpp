#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_thumbnails_commands() { return {}; }

}  // namespace zarvo
