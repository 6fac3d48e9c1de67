// zarvo-invoke: runs one command through the dispatcher from a shell, the
// way the window would, and prints its reply as JSON text.
//
//   zarvo-invoke [--python=PATH] [--qpdf=PATH] [--browser=PATH] [--credential-service=NAME] COMMAND [JSON-ARGS]
//
// Exit 0 with the reply value on success, 1 with the message (as a JSON
// string) on failure, 2 on bad usage.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "lib/dispatcher.h"
#include "lib/fs_util.h"
#include "lib/leftovers.h"

namespace {

int usage(const std::string& why) {
  std::cerr << "zarvo-invoke: " << why << "\n"
            << "usage: zarvo-invoke [--python=PATH] [--qpdf=PATH] [--browser=PATH] [--credential-service=NAME] COMMAND "
               "[JSON-ARGS]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Interrupted, a command ends its helpers and removes its temporary files.
  zarvo::leftovers::clean_up_on_termination_signals();
  // What a killed run of this program left in the temporary folder.
  zarvo::TempDir::remove_abandoned();
  zarvo::Settings settings;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.rfind("--python=", 0) == 0)
      settings.python = std::string(arg.substr(9));
    else if (arg.rfind("--qpdf=", 0) == 0)
      settings.qpdf = std::string(arg.substr(7));
    else if (arg.rfind("--browser=", 0) == 0)
      settings.browsers = {std::string(arg.substr(10))};
    else if (arg.rfind("--credential-service=", 0) == 0)
      settings.credential_service = std::string(arg.substr(21));
    else if (arg.rfind("--", 0) == 0)
      return usage("unknown option " + std::string(arg));
    else
      break;
  }
  if (i >= argc || argc - i > 2) return usage("expected a command and at most one JSON argument object");
  std::string command = argv[i];
  zarvo::Json args = zarvo::Json::object();
  if (i + 1 < argc) {
    args = zarvo::Json::parse(argv[i + 1], nullptr, false);
    if (args.is_discarded()) return usage("the arguments are not valid JSON");
  }
  zarvo::Reply reply = zarvo::Dispatcher(settings).call(command, args);
  // A success is printed as it stands: a long list of page images is not
  // copied once more.
  if (reply.ok)
    std::cout << reply.body << std::endl;
  else
    std::cout << reply.json_text() << std::endl;
  // Tasks are never joined; leave without waiting for anything else.
  std::fflush(stdout);
  std::_Exit(reply.ok ? 0 : 1);
}
