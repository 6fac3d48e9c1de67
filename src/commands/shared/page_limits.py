# Bounds on a helper that draws or reads pages, so that no file can keep one
# running or growing without end. The program puts the two limits in front of
# this text as PAGE_SECONDS and HELPER_MEMORY_BYTES (0: none).
#
# The time limit is the system's alarm with its default action, which ends
# the process even in the middle of a long drawing call that Python could not
# interrupt. Each page announces itself on standard output as "PAGE:" and its
# number first, so the program can name the page that ran out of time.
import resource as _zarvo_resource
import signal as _zarvo_signal
import sys as _zarvo_sys

import fitz as _zarvo_fitz

# MuPDF reads every bookmark when it opens a document (a fifth of a second on
# a long manual, before the first page), which reading or drawing pages never
# needs.
_zarvo_fitz.Document._loadOutline = lambda self: None

if HELPER_MEMORY_BYTES:
    _zarvo_resource.setrlimit(_zarvo_resource.RLIMIT_AS, (HELPER_MEMORY_BYTES, HELPER_MEMORY_BYTES))


class page_limits:
    """The work on one page (numbered from 1), within the limits."""

    def __init__(self, number):
        self.number = number

    def __enter__(self):
        _zarvo_sys.stdout.write("PAGE:%d\n" % self.number)
        _zarvo_sys.stdout.flush()
        if PAGE_SECONDS:
            _zarvo_signal.setitimer(_zarvo_signal.ITIMER_REAL, PAGE_SECONDS)
        return self

    def __exit__(self, kind, error, trace):
        _zarvo_signal.setitimer(_zarvo_signal.ITIMER_REAL, 0)
        # MuPDF reports a refused allocation as a RuntimeError naming malloc.
        if isinstance(error, MemoryError) or (isinstance(error, RuntimeError) and "malloc" in str(error)):
            raise MemoryError("Trang %d cần nhiều bộ nhớ hơn giới hạn %d MB của mỗi tiến trình vẽ trang (%s)"
                              % (self.number, HELPER_MEMORY_BYTES >> 20, error)) from None
        return False

