# split_pdf: the pages into files of their own in the folder: without ranges
# one file per page, STEM_page_N.pdf; with ranges one file per range, a single
# page named as above, a longer range STEM_pages_A-B.pdf.
# Arguments: the input path, the output folder, the file stem, a folder inside
# the output folder to write the files into (the program moves them into
# place once every one is complete) and, when given, the ranges as a JSON
# list of [first, last] pairs (already in order).
# Prints each written path as "PATH:" and its bytes in hexadecimal (a path may
# hold a line break), then "DONE:" and the count, or "ERR:" and a refusal when
# a range lies beyond the document.


def range_text(first, last):
    return str(first) if first == last else "%d-%d" % (first, last)


def split(args):
    import pikepdf

    source_path, folder, stem = args[:3]
    staging = args[3]
    source = pikepdf.open(source_path)
    total = len(source.pages)
    if len(args) > 4:
        ranges = json.loads(args[4])
        for first, last in ranges:
            if last > total:
                print("ERR:Khoảng trang %s không hợp lệ. File có %d trang." % (range_text(first, last), total))
                sys.exit(1)
    else:
        ranges = [(number, number) for number in range(1, total + 1)]
    for first, last in ranges:
        part = pikepdf.Pdf.new()
        part.pages.extend(source.pages[first - 1:last])
        kind = "page" if first == last else "pages"
        name = "%s_%s_%s.pdf" % (stem, kind, range_text(first, last))
        part.save(os.path.join(staging, name))
        print("PATH:" + os.fsencode(os.path.join(folder, name)).hex())
    print("DONE:%d" % len(ranges))


split(sys.argv[1:])
