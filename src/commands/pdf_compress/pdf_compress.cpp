#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> pdf_compress_commands() { return {}; }

}  // namespace zarvo
