# Draws the pages of a whole document with several processes at once, paying
# the interpreter's start and PyMuPDF's import once. This process opens the
# document (a file that cannot be opened fails here, once), then forks the
# workers. Each opens the document again for itself: a document opened before
# the fork would share one file position among them all. They take runs of
# consecutive pages from a common queue, long runs first and short ones last,
# so that they finish close together however uneven the pages are, and each
# reads only a few parts of the file.
#
# A worker's output comes back here and is printed in page order once every
# worker is done, then "DONE:" and the page count. A worker that fails ends the
# others, and this process then ends as that worker did: with its error report
# and exit status, or by the same signal (after a page over its time limit,
# with that page's "PAGE:" line last), so the program reads the run as it reads
# a single script's. Killing this process's group ends the workers too; they
# also end when this process is killed on its own.
# Runs after shared/page_limits.py.
import ctypes
import os
import selectors
import signal
import sys

import fitz

# By default the C library gives each large block (a page's pixels at 150 dpi
# take 6 MB, its PNG encoder's buffers as much again) back to the system when
# it is freed and maps fresh memory for the next page, which the system must
# fill with zeros first: that cost as much as drawing and encoding the page.
# Blocks below 32 MB (the most it allows) come from the heap instead, and up
# to 64 MB of freed heap is kept for the next page. The memory limit still
# counts all of it.
_libc = ctypes.CDLL(None)
_libc.mallopt(-3, 32 << 20)  # M_MMAP_THRESHOLD
_libc.mallopt(-1, 64 << 20)  # M_TRIM_THRESHOLD

_RUN_RECORD = b"%11d %11d\n"
_RUN_RECORD_SIZE = 24
# The queue is written whole before the workers start: it must fit a pipe.
_MOST_RUNS = 2000


def page_runs(first, last, workers):
    """Runs of consecutive pages covering first..last, each an even share of
    the pages still left (guided scheduling) but never shorter than a quarter
    of a worker's even share: the first runs are long and the last ones short,
    so the workers finish close together, yet each reads few parts of the file
    (every further part costs a worker its fonts and objects again). Nor is
    one shorter than a thousandth of the pages, so the queue stays short."""
    pages = last - first + 1
    shortest = max(1, pages // (_MOST_RUNS // 2), -(-pages // (4 * workers)))
    runs = []
    start = first
    while start <= last:
        left = last - start + 1
        size = min(left, max(shortest, -(-left // workers)))
        runs.append((start, start + size - 1))
        start += size
    return runs


def _work(open_document, draw, queue, parent):
    # Ends with this process's parent, also when that is killed.
    _libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    if os.getppid() != parent:
        return
    doc = open_document()
    while True:
        record = os.read(queue, _RUN_RECORD_SIZE)
        if not record:
            break
        first, last = (int(field) for field in record.split())
        for number in range(first, last + 1):
            with page_limits(number):
                draw(doc, number)


def _start_worker(open_document, draw, queue, inherited):
    out_read, out_write = os.pipe()
    err_read, err_write = os.pipe()
    parent = os.getpid()
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            for fd in inherited + [out_read, err_read]:
                os.close(fd)
            os.dup2(out_write, 1)
            os.dup2(err_write, 2)
            os.close(out_write)
            os.close(err_write)
            _work(open_document, draw, queue, parent)
            code = 0
        except BaseException:
            sys.excepthook(*sys.exc_info())
        finally:
            try:
                sys.stdout.flush()
                sys.stderr.flush()
            finally:
                os._exit(code)
    os.close(out_write)
    os.close(err_write)
    return pid, out_read, err_read


def _by_page(output):
    """A worker's output lines after each "PAGE:" line, by that page."""
    pages = {}
    lines = None
    for line in output.splitlines(keepends=True):
        if line.startswith(b"PAGE:"):
            lines = pages.setdefault(int(line[5:]), [])
        elif lines is not None:
            lines.append(line)
    return pages


def _last_page_line(output):
    marks = [line for line in output.splitlines() if line.startswith(b"PAGE:")]
    return marks[-1] + b"\n" if marks else b""


def _end_as(status, output, errors):
    """Ends this process as the failed worker ended."""
    if os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGALRM:
        sys.stdout.buffer.write(_last_page_line(output))
    sys.stdout.flush()
    sys.stderr.buffer.write(errors)
    sys.stderr.flush()
    if os.WIFSIGNALED(status):
        number = os.WTERMSIG(status)
        if number not in (signal.SIGKILL, signal.SIGSTOP):
            signal.signal(number, signal.SIG_DFL)
        os.kill(os.getpid(), number)
    os._exit(os.WEXITSTATUS(status) or 1)


def draw_pages(open_document, first, last, workers, draw):
    """Draws pages first..last (last 0: the document's last) of the document
    `open_document()` opens with up to `workers` processes, calling
    `draw(doc, number)` for each page within its limits; `draw` prints the
    page's result lines."""
    doc = open_document()
    count = len(doc)
    last = count if last == 0 else min(last, count)
    runs = page_runs(first, last, workers)
    queue, feed = os.pipe()
    os.write(feed, b"".join(_RUN_RECORD % run for run in runs))
    os.close(feed)
    sys.stdout.flush()
    sys.stderr.flush()

    selector = selectors.DefaultSelector()
    output, errors, open_pipes = {}, {}, {}
    inherited = [queue]
    for _ in range(min(max(1, workers), len(runs))):
        pid, out_read, err_read = _start_worker(open_document, draw, queue, inherited[1:])
        output[pid], errors[pid], open_pipes[pid] = bytearray(), bytearray(), 2
        selector.register(out_read, selectors.EVENT_READ, (pid, output))
        selector.register(err_read, selectors.EVENT_READ, (pid, errors))
        inherited += [out_read, err_read]
    os.close(queue)

    running = set(output)
    while running:
        for key, _ in selector.select():
            pid, sink = key.data
            chunk = os.read(key.fd, 65536)
            if chunk:
                sink[pid] += chunk
                continue
            selector.unregister(key.fd)
            os.close(key.fd)
            open_pipes[pid] -= 1
            if open_pipes[pid]:
                continue
            running.discard(pid)
            _, status = os.waitpid(pid, 0)
            if status != 0:
                for other in running:
                    os.kill(other, signal.SIGKILL)
                for other in running:
                    os.waitpid(other, 0)
                _end_as(status, output[pid], errors[pid])

    pages = {}
    for worker_output in output.values():
        pages.update(_by_page(worker_output))
    for number in sorted(pages):
        sys.stdout.buffer.write(b"".join(pages[number]))
    sys.stdout.write("DONE:" + str(count) + "\n")
    doc.close()
