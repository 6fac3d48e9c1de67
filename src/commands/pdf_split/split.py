# split_pdf: each page into a file of its own, STEM_page_N.pdf in the folder.
# Arguments: the input path, the output folder, the file stem, and a folder
# inside the output folder for the files being written (the output folder
# when not given).
# Prints each written path as "PATH:" and its bytes in hexadecimal (a path may
# hold a line break), then "DONE:" and the count.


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


def split(args):
    import pikepdf

    source_path, folder, stem = args[:3]
    staging = args[3] if len(args) > 3 else folder
    source = pikepdf.open(source_path)
    total = len(source.pages)
    # Every page goes to a temporary file beside its page file first; after
    # one flush of everything written, each replaces its page file whole.
    pending = []
    try:
        for number, page in enumerate(source.pages, 1):
            single = pikepdf.Pdf.new()
            single.pages.append(page)
            path = os.path.join(folder, "%s_page_%d.pdf" % (stem, number))
            pending.append((new_page_file(path, staging), path))
            single.save(pending[-1][0])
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
    print("DONE:%d" % total)


run(split)
