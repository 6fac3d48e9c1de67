import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PageImageSource } from "../services/pageImageSource";
import type { PageImageRange, PageThumbnail } from "../services/pdfService";
import { ResizableImages, SETTLE_MS } from "./resizableImages";

/** A native side that answers when the test says, each image named after its width and page. */
function fakeNative() {
  const calls: { width: number; page: number; requestId?: string; answer(): void }[] = [];
  const service = {
    getPageCount: vi.fn(async () => 10),
    generatePageThumbnails: vi.fn(
      (_path: string, width: number, range?: PageImageRange) =>
        new Promise<PageThumbnail[]>((resolve) => {
          const page = range?.firstPage ?? 1;
          calls.push({
            width,
            page,
            requestId: range?.requestId,
            answer: () => resolve([{ page, base64: `w${width}p${page}`, width, height: 100 }]),
          });
        }),
    ),
    cancelPageThumbnails: vi.fn(async (_requestId: string) => null),
  };
  const make = (width: number) => new PageImageSource("/docs/a.pdf", width, service, { parallel: 4 });
  return { service, calls, make };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

describe("card images that follow the cards' width", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  async function shownAt164() {
    const native = fakeNative();
    const first = native.make(164);
    await first.open(10);
    const widths: number[] = [];
    const images = new ResizableImages(first, 10, native.make, (width) => widths.push(width));
    images.want("grid", [1, 2], 1, [1, 2]);
    await settle();
    native.calls[0].answer();
    await settle();
    native.calls[1].answer();
    await settle();
    return { ...native, images, widths };
  }

  it("asks once for the width the cards settle at, keeping each card's image until its new one comes", async () => {
    const { images, calls, widths } = await shownAt164();
    expect(images.image(1)?.base64).toBe("w164p1");

    // A window dragged narrower passes through many widths.
    for (const width of [160, 150, 140, 136]) {
      images.showAt(width);
      await vi.advanceTimersByTimeAsync(SETTLE_MS / 2);
    }
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(calls.slice(2).map((call) => [call.width, call.page])).toEqual([[136, 1]]);
    expect(widths).toEqual([136]);
    expect(images.width).toBe(136);

    // Meanwhile the cards keep the images they had, and show none as missing.
    expect(images.image(1)?.base64).toBe("w164p1");
    expect(images.pending(1)).toBe(false);
    calls[2].answer();
    await settle();
    expect(calls.slice(3).map((call) => [call.width, call.page])).toEqual([[136, 2]]);
    expect(images.image(1)?.base64).toBe("w136p1");
    expect(images.image(2)?.base64).toBe("w164p2");
    calls[3].answer();
    await settle();
    expect(images.image(2)?.base64).toBe("w136p2");
  });

  it("asks for nothing when the width is the one the images have, or came back to it", async () => {
    const { images, calls } = await shownAt164();
    images.showAt(164);
    images.showAt(120);
    images.showAt(164);
    await vi.advanceTimersByTimeAsync(SETTLE_MS * 4);
    expect(calls).toHaveLength(2);
  });

  it("cancels the old width's requests when a new width takes over, and everything on close", async () => {
    const native = fakeNative();
    const first = native.make(164);
    await first.open(10);
    const images = new ResizableImages(first, 10, native.make);
    images.want("grid", [1, 2, 3], 1, [1, 2, 3]);
    await settle();
    native.calls[0].answer(); // page 1 first, then the others
    await settle();
    images.showAt(200);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    const oldRequests = native.calls.filter((call) => call.width === 164 && call.page > 1).map((call) => call.requestId);
    expect(native.service.cancelPageThumbnails.mock.calls.map(([id]) => id).sort()).toEqual(oldRequests.sort());

    images.showAt(100);
    images.close();
    await vi.advanceTimersByTimeAsync(SETTLE_MS * 2);
    expect(native.calls.some((call) => call.width === 100)).toBe(false);
    expect(images.image(1)).toBeUndefined();
  });
});
