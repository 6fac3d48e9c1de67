# remove_pages: a copy of the input without the listed pages (each listed
# once; the program removes repeats before it runs this).
# Arguments: the input path, the output path, the page numbers as a JSON array.
# Prints "OK:" removed ":" remaining, or "ERR:" and a refusal.


def empty_page_objects(pages):
    """Empties the objects of removed pages in place.

    A link, an outline entry or a form widget may still point at a removed
    page, which would keep that page and all of its content in the file.
    Emptied, such a page leaves only an empty dictionary behind, whatever
    points at it; this costs a step per removed page, where following every
    reference of the file would cost one per object.
    """
    for page in pages:
        for key in list(page.keys()):
            del page[key]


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
    removed = [pdf.pages[number - 1].obj for number in doomed]
    # From the back, so the numbers still to come keep their positions.
    for number in sorted(doomed, reverse=True):
        del pdf.pages[number - 1]
    empty_page_objects(removed)
    pdf.save(output)
    print("OK:%d:%d" % (len(doomed), len(pdf.pages)))


remove(sys.argv[1:])
