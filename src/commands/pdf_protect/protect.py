# Writes an encrypted copy of a PDF.
# Arguments: input path, output path. Standard input: a JSON object with the
# "owner" and "user" passwords, so neither shows on the command line.
# The program fills in the allowed permissions before the script runs.
import json
import sys

import pikepdf

source, target = sys.argv[1], sys.argv[2]
secrets = json.loads(sys.stdin.buffer.read())
with pikepdf.open(source) as pdf:
    pdf.save(target, encryption=pikepdf.Encryption(owner=secrets["owner"], user=secrets["user"], allow=ALLOWED_PERMISSIONS))
print("OK")
