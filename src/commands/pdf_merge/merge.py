# merge_pdfs: every page of each input in list order into one new file.
# Arguments: the input paths as a JSON array, the output path.
# Prints "OK:" and the page count of the result.


def merge(args):
    import pikepdf

    paths, output = json.loads(args[0]), args[1]
    merged = pikepdf.Pdf.new()
    sources = []  # kept open: the pages' streams are read from them while saving
    total = 0
    for path in paths:
        source = pikepdf.open(path)
        sources.append(source)
        merged.pages.extend(source.pages)
        total += len(source.pages)
    merged.save(output)
    print("OK:%d" % total)


run(merge)
