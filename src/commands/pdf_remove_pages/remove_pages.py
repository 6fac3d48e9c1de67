# remove_pages: a copy of the input without the listed pages (each listed
# once; the program removes repeats before it runs this).
# Arguments: the input path, the output path, the page numbers as a JSON array.
# Prints "OK:" removed ":" remaining, or "ERR:" and a refusal.


def cut_references_to_absent_pages(pdf):
    """Removes every reference to a page that is not in pdf's page list.

    A link, an outline entry or a form widget may still point at a removed
    page, which would keep that page and all of its content in the file. A
    dictionary entry is dropped, an array item becomes null.
    """
    import pikepdf

    containers = (pikepdf.Dictionary, pikepdf.Array, pikepdf.Stream)
    kept = {page.obj.objgen for page in pdf.pages}
    seen = set()

    def absent_page(value):
        return (isinstance(value, pikepdf.Dictionary) and value.is_indirect
                and value.objgen not in kept and value.get("/Type") == pikepdf.Name.Page)

    def follow(value):
        if not isinstance(value, containers):
            return False
        if value.is_indirect:
            if value.objgen in seen:
                return False
            seen.add(value.objgen)
        return True

    todo = [pdf.trailer]
    while todo:
        node = todo.pop()
        if isinstance(node, pikepdf.Array):
            for index in range(len(node)):
                value = node[index]
                if absent_page(value):
                    node[index] = None
                elif follow(value):
                    todo.append(value)
        else:
            for key in list(node.keys()):
                value = node[key]
                if absent_page(value):
                    del node[key]
                elif follow(value):
                    todo.append(value)


def remove(args):
    import pikepdf

    source_path, output, doomed = args[0], args[1], json.loads(args[2])
    pdf = pikepdf.open(source_path)
    total = len(pdf.pages)
    for number in doomed:
        if number < 1 or number > total:
            print(f"ERR:Trang {number} không hợp lệ. File có {total} trang.")
            sys.exit(1)
    if len(doomed) >= total:
        print("ERR:Không thể xóa tất cả các trang.")
        sys.exit(1)
    # From the back, so the numbers still to come keep their positions.
    for number in sorted(doomed, reverse=True):
        del pdf.pages[number - 1]
    cut_references_to_absent_pages(pdf)
    pdf.save(output)
    print("OK:%d:%d" % (len(doomed), len(pdf.pages)))


run(remove)
