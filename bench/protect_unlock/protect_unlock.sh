#!/bin/sh
# Times protect_pdf and unlock_pdf on a 500-page PDF through zarvo-invoke,
# on the pikepdf route and on the qpdf route (an interpreter without pikepdf),
# next to qpdf run by hand. Prints the median of five runs of each.
#   bench/protect_unlock/protect_unlock.sh [BUILD_DIR]
set -eu
build=$(cd "${1:-build}" && pwd)
invoke="$build/zarvo-invoke"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 - <<'PY'
import pikepdf
pdf = pikepdf.new()
font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                            BaseFont=pikepdf.Name.Helvetica))
for n in range(1, 501):
    page = pdf.add_blank_page(page_size=(612, 792))
    page.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font))
    text = " ".join(f"({'Page %d line %d' % (n, k)}) Tj 0 -14 Td" for k in range(40))
    page.Contents = pdf.make_stream(f"BT /F1 11 Tf 50 740 Td {text} ET".encode())
pdf.save("big.pdf")
PY
printf '#!/bin/sh\necho "ModuleNotFoundError: No module named pikepdf" >&2\nexit 1\n' > no-pikepdf
chmod +x no-pikepdf
/usr/bin/qpdf --encrypt u o 256 -- big.pdf locked.pdf

median() {  # label, command...
  label=$1; shift
  times=""
  for i in 1 2 3 4 5; do
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    times="$times $(echo "$end - $start" | bc)"
  done
  printf '%-34s %.3f s\n' "$label" "$(echo $times | tr ' ' '\n' | sort -n | sed -n 3p)"
}

protect='{"filePath":"big.pdf","userPassword":"u","ownerPassword":"o","allowPrinting":false,"allowCopying":false,"outputPath":"out.pdf"}'
unlock='{"filePath":"locked.pdf","password":"u","outputPath":"open.pdf"}'
echo "500 pages, $(stat -c %s big.pdf) bytes"
median "protect_pdf (pikepdf)" "$invoke" protect_pdf "$protect"
median "protect_pdf (qpdf fallback)" "$invoke" --python=./no-pikepdf protect_pdf "$protect"
median "qpdf --encrypt by hand" /usr/bin/qpdf --encrypt u o 256 --print=none --extract=n -- big.pdf out2.pdf
median "unlock_pdf (pikepdf)" "$invoke" unlock_pdf "$unlock"
median "unlock_pdf (qpdf fallback)" "$invoke" --python=./no-pikepdf unlock_pdf "$unlock"
median "qpdf --decrypt by hand" /usr/bin/qpdf --decrypt --password=u locked.pdf open2.pdf
