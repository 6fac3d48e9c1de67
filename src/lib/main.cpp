// The program's entry: everything happens in run(), which ends the process.
#include "lib/host/run.h"

int main() { zarvo::run(); }
