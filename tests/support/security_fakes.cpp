#include "support/security_fakes.h"

namespace zarvo::test {

std::string python_reporting_no_pikepdf(const Scratch& scratch) {
  write_file(scratch.path("no-pikepdf.txt"), kNoPikepdfError);
  return fake_program(scratch, "python-without-pikepdf", "cat '" + scratch.path("no-pikepdf.txt") + "' >&2\nexit 1");
}

std::string process_list_spy(const Scratch& scratch, const std::string& name, const std::string& log,
                             const std::string& program) {
  return fake_program(scratch, name,
                      "for f in /proc/[0-9]*/cmdline; do tr '\\0' ' ' < \"$f\"; echo; done >> '" + log +
                          "' 2>/dev/null\nexec '" + program + "' \"$@\"");
}

}  // namespace zarvo::test
