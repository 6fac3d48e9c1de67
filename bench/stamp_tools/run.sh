#!/bin/bash
# Times the stamp tools on a generated 500-page document, through zarvo-invoke.
# Run on demand: bench/stamp_tools/run.sh [BUILD_DIR] [PAGES]
set -euo pipefail
build=${1:-build}
pages=${2:-500}
invoke=$(realpath "$build/zarvo-invoke")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each page holds a few lines of text, one of them with a word to redact.
/usr/bin/python3 - "$work/in.pdf" "$pages" <<'PY'
import sys
from reportlab.pdfgen import canvas
c = canvas.Canvas(sys.argv[1])
for n in range(int(sys.argv[2])):
    c.setFont("Helvetica", 12)
    for i in range(40):
        c.drawString(50, 780 - 18 * i, f"Page {n + 1} line {i}: lorem ipsum dolor sit amet" + (" secret" if i == 20 else ""))
    c.showPage()
c.save()
PY

printf '%s\n' '#!/bin/sh' 'exec /usr/bin/python3 -S "$@"' > "$work/python-without-modules"
chmod +x "$work/python-without-modules"

time_command() {  # name, zarvo-invoke arguments...
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$invoke" "$@" > "$work/reply" || { echo "$name failed: $(cat "$work/reply")"; return; }
  end=$(date +%s.%N)
  printf '%-36s %6.2f s  %s\n' "$name" "$(echo "$end - $start" | bc)" "$(du -h "$work/out.pdf" | cut -f1)"
}

echo "input: $pages pages, $(du -h "$work/in.pdf" | cut -f1)"
time_command "page numbers (script)" add_page_numbers \
  "{\"filePath\":\"$work/in.pdf\",\"position\":\"bottom-center\",\"formatStr\":\"Trang {n}/{total}\",\"fontSize\":10,\"startNumber\":1,\"outputPath\":\"$work/out.pdf\"}"
time_command "page numbers, Vietnamese (script)" add_page_numbers \
  "{\"filePath\":\"$work/in.pdf\",\"position\":\"bottom-center\",\"formatStr\":\"Tờ {n}/{total}\",\"fontSize\":10,\"startNumber\":1,\"outputPath\":\"$work/out.pdf\"}"
time_command "page numbers (in-process)" --python="$work/python-without-modules" add_page_numbers \
  "{\"filePath\":\"$work/in.pdf\",\"position\":\"bottom-center\",\"formatStr\":\"Trang {n}/{total}\",\"fontSize\":10,\"startNumber\":1,\"outputPath\":\"$work/out.pdf\"}"
time_command "page numbers, Vietnamese (in-pr.)" --python="$work/python-without-modules" add_page_numbers \
  "{\"filePath\":\"$work/in.pdf\",\"position\":\"bottom-center\",\"formatStr\":\"Tờ {n}/{total}\",\"fontSize\":10,\"startNumber\":1,\"outputPath\":\"$work/out.pdf\"}"
time_command "watermark" add_watermark \
  "{\"filePath\":\"$work/in.pdf\",\"text\":\"BẢN NHÁP\",\"fontSize\":60,\"opacity\":0.3,\"rotation\":45,\"outputPath\":\"$work/out.pdf\"}"
time_command "typed signature" sign_pdf \
  "{\"filePath\":\"$work/in.pdf\",\"outputPath\":\"$work/out.pdf\",\"options\":{\"signer_name\":\"Nguyễn Văn A\",\"font_style\":1,\"color\":\"blue\",\"font_size\":30,\"page\":$pages,\"x_percent\":0.6,\"y_percent\":0.9}}"
time_command "redaction (one hit a page)" redact_pdf \
  "{\"filePath\":\"$work/in.pdf\",\"outputPath\":\"$work/out.pdf\",\"searchText\":\"secret\"}"
