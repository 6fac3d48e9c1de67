# get_page_size: prints "JSON:" and the width and height in points of one
# page as a page image shows it (its visible box, turned by its rotation), or
# "ERR:..." for a page the file does not have.
# Arguments: PDF path, page number from 1.


def size(args):
    import fitz

    doc = fitz.open(args[0])
    number = int(args[1])
    # The file's own fault first: "out of range (1-0)" would blame the page.
    if doc.needs_pass:
        print("ERR:File PDF được bảo vệ bằng mật khẩu: hãy mở khóa trước.")
        sys.exit(1)
    if doc.page_count == 0:
        print("ERR:File PDF không có trang nào đọc được (file hỏng hoặc cây trang không hợp lệ).")
        sys.exit(1)
    if number < 1 or number > doc.page_count:
        print(f"ERR:Page {number} out of range (1-{doc.page_count})")
        sys.exit(1)
    rect = doc[number - 1].rect
    print("JSON:" + json.dumps({"width": rect.width, "height": rect.height}))


size(sys.argv[1:])
