# reorder_pages: a new file whose page i is input page new_order[i].
# Arguments: the input path, the output path, the new order as a JSON array.
# Prints "OK:" and the input's page count, or "ERR:" and a refusal.


def reorder(args):
    import pikepdf

    source_path, output, new_order = args[0], args[1], json.loads(args[2])
    source = pikepdf.open(source_path)
    total = len(source.pages)
    if len(new_order) != total:
        print(f"ERR:Số trang không khớp. File có {total} trang nhưng nhận được {len(new_order)} trang.")
        sys.exit(1)
    for number in new_order:
        if number < 1 or number > total:
            print(f"ERR:Trang {number} không hợp lệ.")
            sys.exit(1)
    reordered = pikepdf.Pdf.new()
    for number in new_order:
        reordered.pages.append(source.pages[number - 1])
    reordered.save(output)
    print("OK:%d" % total)


run(reorder)
