# merge_pdfs: every page of each input in list order into one new file.
# Arguments: the input paths as a JSON array, the output path.
# Prints "OK:" and the page count of the result.


def merge(args):
    import pikepdf

    paths, output = json.loads(args[0]), args[1]
    merged = pikepdf.Pdf.new()
    # Each file is read once however often it is listed (a repeat takes the
    # same pages again), and kept open: the pages' streams are read from it
    # while saving.
    sources = {}
    total = 0
    for path in paths:
        if path not in sources:
            sources[path] = pikepdf.open(path)
        source = sources[path]
        merged.pages.extend(source.pages)
        total += len(source.pages)
    merged.save(output)
    print("OK:%d" % total)


merge(sys.argv[1:])
