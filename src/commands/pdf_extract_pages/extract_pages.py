# extract_pages: the listed pages, in ascending order, into a new file (a page
# listed twice appears twice).
# Arguments: the input path, the output path, the page numbers as a JSON array.
# Prints "OK:" and the number of pages written, or "ERR:" and a refusal.


def extract(args):
    import pikepdf

    source_path, output, wanted = args[0], args[1], json.loads(args[2])
    source = pikepdf.open(source_path)
    total = len(source.pages)
    for number in wanted:
        if number < 1 or number > total:
            print(f"ERR:Trang {number} không hợp lệ. File có {total} trang.")
            sys.exit(1)
    extracted = pikepdf.Pdf.new()
    for number in sorted(wanted):
        extracted.pages.append(source.pages[number - 1])
    extracted.save(output)
    print("OK:%d" % len(wanted))


extract(sys.argv[1:])
