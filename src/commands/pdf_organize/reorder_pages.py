# reorder_pages: a new file whose page i is input page new_order[i].
# Arguments: the input path, the output path, the new order as a JSON array.
# An order as long as the document may repeat pages; a shorter one lists
# distinct pages and leaves the others out.
# Prints "OK:" with the input's page count and, for a shorter order, ":" and
# the pages written; or "ERR:" and a refusal.


def refuse(message):
    print("ERR:" + message)
    sys.exit(1)


def reorder(args):
    import pikepdf

    source_path, output, new_order = args[0], args[1], json.loads(args[2])
    source = pikepdf.open(source_path)
    total = len(source.pages)
    if len(new_order) > total:
        refuse(f"Số trang không khớp. File có {total} trang nhưng nhận được {len(new_order)} trang.")
    shorter = len(new_order) < total
    seen = set()
    for number in new_order:
        if number < 1 or number > total:
            refuse(f"Trang {number} không hợp lệ.")
        if shorter and number in seen:
            refuse(f"Trang {number} được chọn nhiều lần.")
        seen.add(number)
    reordered = pikepdf.Pdf.new()
    for number in new_order:
        reordered.pages.append(source.pages[number - 1])
    reordered.save(output)
    print("OK:%d:%d" % (total, len(new_order)) if shorter else "OK:%d" % total)


reorder(sys.argv[1:])
