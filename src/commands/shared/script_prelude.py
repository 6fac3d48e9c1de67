# Shared start of the page tools' scripts: the program runs this text with a
# tool's own script appended to it. Refusals and success are status lines on
# standard output; a failure ends the run with the one-line report that every
# script gets from the program.
import json
import os
import sys
