# split_pdf: the pages into files of their own in the folder: without ranges
# one file per page, STEM_page_N.pdf; with ranges one file per range, a single
# page named as above, a longer range STEM_pages_A-B.pdf.
# Arguments: the input path, the output folder, the file stem, a folder inside
# the output folder for the files being written and, when given, the ranges
# as a JSON list of [first, last] pairs (already in order).
# Prints each written path as "PATH:" and its bytes in hexadecimal (a path may
# hold a line break), then "DONE:" and the count, or "ERR:" and a refusal when
# a range lies beyond the document.


def new_page_file(path, folder):
    """A new, empty temporary file in folder for path, with the permissions of
    the file it will replace, else those of a new file of the user."""
    name = os.path.basename(path)
    while True:
        temp = os.path.join(folder, ".%s.%s.tmp" % (name, os.urandom(6).hex()))
        try:
            os.close(os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666))
        except FileExistsError:
            continue
        try:
            os.chmod(temp, os.stat(path).st_mode & 0o7777)
        except FileNotFoundError:
            pass
        return temp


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
    # Every range goes to a temporary file in the staging folder first; after
    # one flush of everything written, each replaces its file whole.
    pending = []
    try:
        for first, last in ranges:
            part = pikepdf.Pdf.new()
            part.pages.extend(source.pages[first - 1:last])
            kind = "page" if first == last else "pages"
            path = os.path.join(folder, "%s_%s_%s.pdf" % (stem, kind, range_text(first, last)))
            pending.append((new_page_file(path, staging), path))
            part.save(pending[-1][0])
        os.sync()
        for index, (temp, path) in enumerate(pending):
            os.replace(temp, path)
            pending[index] = (None, path)
            print("PATH:" + os.fsencode(path).hex())
    finally:
        for temp, _ in pending:
            if temp:
                try:
                    os.unlink(temp)
                except OSError:
                    pass
    print("DONE:%d" % len(pending))


split(sys.argv[1:])
