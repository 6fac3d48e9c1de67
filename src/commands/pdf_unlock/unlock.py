# Writes an unencrypted copy of a password-protected PDF.
# Arguments: input path, output path. Standard input: a JSON object with the
# "password", so it never shows on the command line.
# Prints "OK", "WRONG_PASSWORD" or "ERROR:" and the error's text.
import json
import sys

import pikepdf

source, target = sys.argv[1], sys.argv[2]
try:
    password = json.loads(sys.stdin.buffer.read())["password"]
    with pikepdf.open(source, password=password) as pdf:
        pdf.save(target)
    print("OK")
except pikepdf.PasswordError:
    print("WRONG_PASSWORD")
    sys.exit(1)
except Exception as error:
    print(f"ERROR:{error}")
    sys.exit(1)
