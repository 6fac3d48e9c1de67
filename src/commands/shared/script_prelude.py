# Shared start of the page tools' scripts: the program runs this text with a
# tool's own script appended to it. A failure ends the run with exit status 1
# and one short line "Kind: text" on standard error, which the tool quotes to
# the user; refusals and success are status lines on standard output.
import json
import os
import sys


def run(main):
    try:
        main(sys.argv[1:])
    except Exception as error:  # sys.exit() of a refusal passes through
        sys.stdout.flush()
        sys.stderr.write("%s: %s\n" % (type(error).__name__, error))
        sys.exit(1)
