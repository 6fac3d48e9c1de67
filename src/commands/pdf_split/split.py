# split_pdf: each page into a file of its own, STEM_page_N.pdf in the folder.
# Arguments: the input path, the output folder, the file stem.
# Prints each written path on a line of its own, then "DONE:" and the count.


def new_file_mode(path):
    """Permissions for a file written at path: those of the file it
    replaces, else what a new file of the user gets."""
    try:
        return os.stat(path).st_mode & 0o7777
    except OSError:
        mask = os.umask(0)
        os.umask(mask)
        return 0o666 & ~mask


def save_replacing(pdf, path):
    """Saves pdf to a new file beside path and renames it over path, so an
    existing file is either replaced whole or left as it was."""
    import tempfile

    folder, name = os.path.split(path)
    handle, temp = tempfile.mkstemp(prefix="." + name + ".", suffix=".tmp", dir=folder or ".")
    try:
        os.close(handle)
        pdf.save(temp)
        os.chmod(temp, new_file_mode(path))
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def split(args):
    import pikepdf

    source_path, folder, stem = args
    source = pikepdf.open(source_path)
    total = len(source.pages)
    for number, page in enumerate(source.pages, 1):
        single = pikepdf.Pdf.new()
        single.pages.append(page)
        path = os.path.join(folder, "%s_page_%d.pdf" % (stem, number))
        save_replacing(single, path)
        print(path)
    print("DONE:%d" % total)


run(split)
