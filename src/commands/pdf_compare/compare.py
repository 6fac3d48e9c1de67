# Compares the text of two PDFs page by page and prints one report line:
# "JSON:" then the page counts, the changed lines of each differing page (at
# most 50 added and 50 removed shown per page) and the total of changed lines.
# Runs after shared/page_limits.py.
import sys
import json
import difflib
import fitz

SHOWN_LINES = 50


def page_lines(doc, index):
    if index >= len(doc):
        return []
    return doc[index].get_text().splitlines()


def open_pdf(path):
    # MuPDF opens a locked file, and one it cannot read, as a document
    # without pages: compared as such, every page would look removed.
    doc = fitz.open(path)
    if doc.needs_pass:
        sys.stderr.write(path + ": File PDF được bảo vệ bằng mật khẩu: hãy mở khóa trước.\n")
        sys.exit(1)
    if len(doc) == 0:
        sys.stderr.write(path + ": File PDF không có trang nào đọc được (file hỏng hoặc cây trang không hợp lệ).\n")
        sys.exit(1)
    return doc


def main():
    doc_a = open_pdf(sys.argv[1])
    doc_b = open_pdf(sys.argv[2])
    pages_a = len(doc_a)
    pages_b = len(doc_b)
    diffs = []
    total_changes = 0
    for i in range(max(pages_a, pages_b)):
        with page_limits(i + 1):
            lines_a = page_lines(doc_a, i)
            lines_b = page_lines(doc_b, i)
        added = []
        removed = []
        matcher = difflib.SequenceMatcher(None, lines_a, lines_b)
        for tag, a1, a2, b1, b2 in matcher.get_opcodes():
            if tag in ("delete", "replace"):
                removed.extend(lines_a[a1:a2])
            if tag in ("insert", "replace"):
                added.extend(lines_b[b1:b2])
        if added or removed:
            diffs.append({
                "page": i + 1,
                "added": added[:SHOWN_LINES],
                "removed": removed[:SHOWN_LINES],
            })
            total_changes += len(added) + len(removed)
    doc_a.close()
    doc_b.close()
    report = {
        "total_pages_a": pages_a,
        "total_pages_b": pages_b,
        "diffs": diffs,
        "total_changes": total_changes,
    }
    print("JSON:" + json.dumps(report, ensure_ascii=False))


main()
