# get_page_count: prints the number of pages of the file given as argument.


def count(args):
    import pikepdf

    with pikepdf.open(args[0]) as pdf:
        print(len(pdf.pages))


count(sys.argv[1:])
