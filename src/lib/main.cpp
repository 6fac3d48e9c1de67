// The program's entry: everything happens in run(), which ends the process.
// The environment is left as it is: a WebDriver that starts the program
// passes its own through.
#include "lib/host/run.h"

int main(int argc, char** argv) { zarvo::run(argc, argv); }
