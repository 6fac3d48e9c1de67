# rotate_pages: turns the listed pages (all when the list is empty) clockwise
# by the given degrees, keeping everything else of the file.
# Arguments: the input path, the output path, the pages as a JSON array, the
# degrees. Prints "OK:" page count ":" rotated entries, or "ERR:" and a refusal.


def rotation_of(page):
    """The page's rotation, its own or the one it inherits from the page tree."""
    import pikepdf

    node = page
    for _ in range(64):  # a page tree that loops must not hang the tool
        if not isinstance(node, pikepdf.Dictionary):
            break
        if "/Rotate" in node:
            return int(node.Rotate)
        node = node.get("/Parent")
    return 0


def rotate(args):
    import pikepdf

    source_path, output, targets, degrees = args[0], args[1], json.loads(args[2]), int(args[3])
    pdf = pikepdf.open(source_path)
    total = len(pdf.pages)
    if not targets:
        targets = list(range(1, total + 1))
    for number in targets:
        if number < 1 or number > total:
            print(f"ERR:Trang {number} không hợp lệ.")
            sys.exit(1)
    for number in targets:
        page = pdf.pages[number - 1].obj
        page.Rotate = (rotation_of(page) + degrees) % 360
    pdf.save(output)
    print("OK:%d:%d" % (total, len(targets)))


rotate(sys.argv[1:])
