import { describe, expect, it, vi } from "vitest";
import { batchesFor, batchRange, pagesToEvict, pixelWidthFor } from "./pageImageRules";
import { PageImageSource, type PageImageService } from "./pageImageSource";
import type { PageImageRange, PageThumbnail } from "./pdfService";

describe("batches of page images", () => {
  it("cuts the document into batches, the last one short", () => {
    expect(batchRange(0, 24, 1221)).toEqual({ first: 1, last: 24 });
    expect(batchRange(50, 24, 1221)).toEqual({ first: 1201, last: 1221 });
  });

  it.each([
    // pages, focus -> batches (size 10, 95 pages), the one holding the focus first, then by distance
    [[1, 2, 3], 1, [0]],
    [[35, 41, 18, 25], 35, [3, 2, 4, 1]],
    [[35, 41, 18, 25], 40, [3, 4, 2, 1]],
    [[5, 95, 96, 0], 95, [9, 0]],
    [[], 1, []],
  ])("pages %j around page %i come in batches %j", (pages, focus, expected) => {
    expect(batchesFor(pages, 10, 95, focus)).toEqual(expected);
  });

  it.each([
    // oldest first, kept, limit -> dropped
    [[1, 2, 3, 4, 5], [], 3, [1, 2]],
    [[1, 2, 3, 4, 5], [1, 2], 3, [3, 4]],
    [[1, 2, 3], [1, 2, 3], 1, []],
    [[1, 2], [], 5, []],
  ])("of %j with %j on screen and room for %i, drops %j", (byAge, keep, limit, expected) => {
    expect(pagesToEvict(byAge, new Set(keep), limit)).toEqual(expected);
  });
});

describe("page images for the screen's pixel ratio", () => {
  it.each([
    // CSS width, device pixels per CSS pixel -> image width
    [200, 1, 200],
    [200, 2, 400],
    [800, 1.25, 1000],
    [800, 1.1, 880],
    [200, 3, 400], // capped: memory grows with the square
    [800, 0.5, 800], // zoomed out: never fewer pixels than the layout
    [200, Number.NaN, 200],
  ])("%i CSS pixels at ratio %d are made %i pixels wide", (width, ratio, expected) => {
    expect(pixelWidthFor(width, ratio)).toBe(expected);
  });

  it("asks for wider images at ratio 2, one page a request as at ratio 1, and reports sizes in layout units", async () => {
    const generatePageThumbnails = vi.fn(async (_path: string, width: number, range?: PageImageRange) => {
      const pages: PageThumbnail[] = [];
      for (let page = range?.firstPage ?? 1; page <= (range?.lastPage ?? 1); page++)
        pages.push({ page, base64: `png${page}`, width, height: Math.ceil(width * 1.4142) });
      return pages;
    });
    const service = { getPageCount: vi.fn(async () => 100), generatePageThumbnails, cancelPageThumbnails: vi.fn(async () => null) };
    const source = new PageImageSource("/docs/a.pdf", 200, service, { pixelRatio: 2 });
    await source.open();
    source.want("grid", [1]);
    await settle();
    expect(generatePageThumbnails.mock.calls.map(([, width, range]) => [width, range?.firstPage, range?.lastPage])).toEqual([[400, 1, 1]]);
    expect(source.image(1)?.width).toBe(400);
    expect(source.scale).toBe(2);
    expect(source.sizeOf(1)).toEqual({ width: 200, height: 283 });
  });
});

const image = (page: number): PageThumbnail => ({ page, base64: `png${page}`, width: 200, height: 283 });

/** A native side whose page-image calls wait until the test answers them. */
function fakeNative(pageCount: number | Error) {
  const calls: { range?: PageImageRange; answer(pages?: number[]): void; fail(reason: string): void }[] = [];
  const service = {
    getPageCount: vi.fn(async () => {
      if (pageCount instanceof Error) throw pageCount;
      return pageCount;
    }),
    generatePageThumbnails: vi.fn(
      (_path: string, _width: number, range?: PageImageRange) =>
        new Promise<PageThumbnail[]>((resolve, reject) => {
          calls.push({
            range,
            answer: (pages) => {
              const first = range?.firstPage ?? 1;
              const last = range?.lastPage ?? first;
              resolve((pages ?? Array.from({ length: last - first + 1 }, (_, i) => first + i)).map(image));
            },
            fail: reject,
          });
        }),
    ),
    cancelPageThumbnails: vi.fn(async (_requestId: string) => null),
  } satisfies PageImageService;
  return { service, calls };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the page-image source", () => {
  it("asks for the first page while counting, then for the pages in view by range, nearest first", async () => {
    const { service, calls } = fakeNative(1221);
    const source = new PageImageSource("/docs/big.pdf", 200, service, { batchSize: 24, parallel: 2 });
    expect(await source.open()).toBe(1221);
    expect(calls.map((call) => [call.range?.firstPage, call.range?.lastPage])).toEqual([[1, 24]]);

    source.want("grid", [20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30], 25);
    expect(calls.map((call) => [call.range?.firstPage, call.range?.lastPage])).toEqual([[1, 24], [25, 48]]);
    expect(new Set(calls.map((call) => call.range?.requestId)).size).toBe(2);
    expect(source.pending(25)).toBe(true);

    calls[1].answer();
    await settle();
    expect(source.image(25)?.base64).toBe("png25");
    expect(source.sizeOf(30)).toEqual({ width: 200, height: 283 });
    expect(source.image(20)).toBeUndefined();
    // Nothing is asked for twice.
    source.want("grid", [25, 26], 25);
    expect(calls).toHaveLength(2);
  });

  it("by default asks for each page on its own, one request per core, and shows each as it comes", async () => {
    vi.stubGlobal("navigator", { hardwareConcurrency: 4 });
    try {
      const { service, calls } = fakeNative(50);
      const source = new PageImageSource("/docs/heavy.pdf", 200, service);
      await source.open();
      source.want("grid", [1, 2, 3, 4, 5, 6], 1);
      const ranges = () => calls.map((call) => [call.range?.firstPage, call.range?.lastPage]);
      // The first image has the cores to itself.
      expect(ranges()).toEqual([[1, 1]]);
      calls[0].answer();
      await settle();
      expect(ranges()).toEqual([[1, 1], [2, 2], [3, 3], [4, 4], [5, 5]]);
      // A page drawn before its neighbours shows at once, and frees a place for the next.
      calls[3].answer();
      await settle();
      expect(source.image(4)?.base64).toBe("png4");
      expect(source.pending(2)).toBe(true);
      expect(calls.at(-1)?.range).toMatchObject({ firstPage: 6, lastPage: 6 });
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("holds the neighbours back until the page in view has its image, however long it takes", async () => {
    vi.useFakeTimers();
    try {
      const { service, calls } = fakeNative(50);
      const source = new PageImageSource("/docs/heavy.pdf", 200, service, { parallel: 4 });
      await source.open();
      source.want("grid", [1, 2, 3], 1);
      await vi.advanceTimersByTimeAsync(30_000);
      expect(calls).toHaveLength(1);
      // A page in view that cannot be drawn holds nothing back.
      calls[0].fail("Lỗi render thumbnail: broken");
      await vi.advanceTimersByTimeAsync(0);
      expect(calls.map((call) => call.range?.firstPage)).toEqual([1, 2, 3]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("says which pages are on screen: those are drawn first-hand, the others made ahead yield", async () => {
    const { service, calls } = fakeNative(50);
    const source = new PageImageSource("/docs/a.pdf", 200, service, { parallel: 8 });
    await source.open();
    expect(calls[0].range).toMatchObject({ firstPage: 1, inView: true });
    calls[0].answer();
    await settle();
    // The grid shows pages 10-12 and draws 8-9 and 13-14 around them.
    source.want("grid", [8, 9, 10, 11, 12, 13, 14], 10, [10, 11, 12]);
    const inView = (page: number) => calls.find((call) => call.range?.firstPage === page)?.range?.inView;
    expect([8, 9, 10, 11, 12, 13, 14].map(inView)).toEqual([false, false, true, true, true, false, false]);
    // A screen of one page at a time: the page in view, its neighbours ahead.
    source.want("grid", []);
    source.want("view", [20, 21, 22], 21);
    expect([20, 21, 22].map(inView)).toEqual([false, true, false]);
  });

  it("cancels a batch scrolled away from and drops its late answer", async () => {
    const { service, calls } = fakeNative(1221);
    const source = new PageImageSource("/docs/big.pdf", 200, service, { batchSize: 24 });
    await source.open();
    source.want("grid", [1, 2, 3]);
    const away = calls[0].range!.requestId;
    source.want("grid", [1000, 1001]);
    expect(service.cancelPageThumbnails).toHaveBeenCalledWith(away);
    expect(calls[1].range).toMatchObject({ firstPage: 985, lastPage: 1008 });
    calls[0].answer();
    await settle();
    expect(source.image(1)).toBeUndefined();
    // Scrolling back asks again.
    source.want("grid", [1]);
    expect(calls[2].range).toMatchObject({ firstPage: 1, lastPage: 24 });
  });

  it("keeps only the pages asked for when an older program answers every page", async () => {
    const { service, calls } = fakeNative(50);
    const source = new PageImageSource("/docs/a.pdf", 200, service, { batchSize: 10 });
    await source.open();
    source.want("grid", [12]);
    calls[1].answer(Array.from({ length: 50 }, (_, i) => i + 1));
    await settle();
    expect([source.image(11), source.image(20)].map((kept) => kept?.page)).toEqual([11, 20]);
    expect(source.image(1)).toBeUndefined();
    expect(source.image(21)).toBeUndefined();
  });

  it("lets go of everything when closed, even when the cancel command is missing", async () => {
    const { service, calls } = fakeNative(100);
    service.cancelPageThumbnails.mockRejectedValue("Command cancel_page_thumbnails not found");
    const source = new PageImageSource("/docs/a.pdf", 600, service, { batchSize: 4 });
    await source.open();
    source.want("view", [1, 2, 3]);
    calls[0].answer();
    await settle();
    source.want("view", [5]);
    source.close();
    expect(service.cancelPageThumbnails).toHaveBeenCalledWith(calls[1].range!.requestId);
    calls[1].answer();
    await settle();
    expect([source.image(1), source.image(5)]).toEqual([undefined, undefined]);
    source.want("view", [9]);
    expect(calls).toHaveLength(2);
  });

  it("keeps a bounded number of images, never one on screen", async () => {
    const { service, calls } = fakeNative(100);
    const source = new PageImageSource("/docs/a.pdf", 800, service, { batchSize: 4, cacheLimit: 6, parallel: 1 });
    await source.open();
    for (const first of [1, 5, 9]) {
      source.want("view", [first, first + 1, first + 2, first + 3]);
      calls.at(-1)!.answer();
      await settle();
    }
    const kept = Array.from({ length: 12 }, (_, i) => i + 1).filter((page) => source.image(page));
    expect(kept).toEqual([7, 8, 9, 10, 11, 12]);
  });

  it("reports a batch that failed and does not ask for it again", async () => {
    const { service, calls } = fakeNative(30);
    const source = new PageImageSource("/docs/a.pdf", 800, service, { batchSize: 4 });
    await source.open();
    source.want("view", [1]);
    const settled = source.settled(1);
    calls[0].fail("Lỗi render thumbnail: boom");
    await settled;
    expect(source.failureAt(2)).toEqual({ failure: "Lỗi render thumbnail: boom" });
    expect(source.pending(1)).toBe(false);
    source.want("view", [1, 2]);
    expect(calls).toHaveLength(1);
  });

  it("falls back to every page in one reply when only the page count cannot be read", async () => {
    const { service, calls } = fakeNative(new Error("count failed"));
    const source = new PageImageSource("/docs/odd.pdf", 200, service);
    const opened = source.open();
    await settle();
    // The first page asked for while counting is let go.
    expect(calls[0].range).toMatchObject({ firstPage: 1, lastPage: 1 });
    expect(service.cancelPageThumbnails).toHaveBeenCalledWith(calls[0].range?.requestId);
    expect(calls[1].range).toBeUndefined();
    calls[1].answer([1, 2, 3]);
    expect(await opened).toBe(3);
    expect(source.image(3)?.base64).toBe("png3");
    source.want("grid", [1, 2, 3]);
    expect(calls).toHaveLength(2);

    const unreadable = fakeNative(new Error("count failed"));
    const failing = new PageImageSource("/docs/text.pdf", 200, unreadable.service);
    const refused = failing.open();
    await settle();
    unreadable.calls[1].fail("Lỗi render thumbnail: not a PDF");
    await expect(refused).rejects.toBe("Lỗi render thumbnail: not a PDF");
  });
});
