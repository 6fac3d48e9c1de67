import { batchesFor, batchOf, batchRange, batchSizeFor, pagesToEvict, parallelRequests, pixelWidthFor } from "./pageImageRules";
import { getPdfService, type PageThumbnail, type PdfService } from "./pdfService";
import { randomUuid } from "./uuid";

export type PageImageService = Pick<PdfService, "generatePageThumbnails" | "getPageCount" | "cancelPageThumbnails">;

/** A page's size as the screen lays it out (CSS pixels at the source's `width`). */
type ImageSize = Pick<PageThumbnail, "width" | "height">;

interface Options {
  batchSize?: number;
  /** Images kept at most (those on screen are never dropped). */
  cacheLimit?: number;
  /** Batches asked for at once. */
  parallel?: number;
  /** Device pixels per CSS pixel of the screen the images are shown on. */
  pixelRatio?: number;
}

/**
 * The page images of one PDF at one width, made on demand. The first page is
 * asked for while the page count is read (every screen opens on it); with
 * the count a screen lays out every page at once, and images are then asked
 * for in batches around the pages that the screen says it shows, nearest
 * first (the first image alone, until it is there: helpers starting for its
 * neighbours, each an interpreter and the document's opening, would share
 * the cores it needs), and a bounded number of them is kept. Pages the
 * screen shows are drawn at the window's own priority, the others ahead of
 * the user yield to the rest of the machine. A batch
 * that is no longer wanted (scrolled away, the screen left, another file
 * chosen) is cancelled on the native side, and its answer is dropped.
 * `width` is the width pages are laid out at, in CSS pixels; the images are
 * made `scale` times as wide, for the screen's pixel ratio.
 */
export class PageImageSource {
  /** The page count, once known. */
  count: number | null = null;
  /** Bumped at every change, for the screens that show the images. */
  version = 0;

  private readonly images = new Map<number, PageThumbnail>(); // least recently wanted first
  private readonly sizes = new Map<number, ImageSize>();
  private readonly running = new Map<number, string>(); // batch -> request id
  private readonly failedBatches = new Set<number>();
  private readonly failures = new Map<number, unknown>();
  private readonly wanted = new Map<string, readonly number[]>();
  private readonly inView = new Map<string, readonly number[]>();
  private readonly listeners = new Set<() => void>();
  private readonly batchSize: number;
  private readonly cacheLimit: number;
  private readonly parallel: number;
  /** The width images are made at, in image pixels. */
  readonly pixelWidth: number;
  /** Image pixels per CSS pixel. */
  readonly scale: number;
  private focus = 1;
  private closed = false;
  /** Every image came in one reply: nothing more to ask for. */
  private whole = false;
  /** A screen named pages it shows; until then the first page is wanted. */
  private asked = false;

  constructor(
    readonly filePath: string,
    readonly width: number,
    private readonly service: PageImageService = getPdfService(),
    options: Options = {},
  ) {
    this.batchSize = options.batchSize ?? batchSizeFor(width);
    this.cacheLimit = options.cacheLimit ?? (width <= 300 ? 400 : 24);
    this.parallel = options.parallel ?? parallelRequests();
    this.pixelWidth = pixelWidthFor(width, options.pixelRatio ?? 1);
    this.scale = width > 0 ? this.pixelWidth / width : 1;
  }

  /**
   * Reads the page count, unless the caller knows it already; rejects when
   * the file cannot be read at all. When only the count cannot be read (its
   * reader is stricter than the one that draws pages), every page image is
   * asked for in one reply, as before.
   */
  async open(knownCount?: number): Promise<number> {
    let count: number;
    if (knownCount === undefined) this.request(0);
    try {
      count = knownCount ?? (await this.service.getPageCount(this.filePath));
    } catch {
      for (const requestId of this.running.values()) this.cancel(requestId);
      this.running.clear();
      const all = await this.service.generatePageThumbnails(this.filePath, this.pixelWidth);
      if (this.closed) return all.length;
      this.whole = true;
      for (const image of all) this.keep(image);
      count = all.length;
    }
    if (this.closed) return count;
    this.count = count;
    this.changed();
    this.schedule();
    return count;
  }

  get isClosed(): boolean {
    return this.closed;
  }

  image(page: number): PageThumbnail | undefined {
    return this.images.get(page);
  }

  sizeOf(page: number): ImageSize | undefined {
    return this.sizes.get(page);
  }

  /** The rejection of the batch that held `page`, if that batch failed. */
  failureAt(page: number): { failure: unknown } | null {
    const batch = batchOf(page, this.batchSize);
    return this.failedBatches.has(batch) ? { failure: this.failures.get(batch) } : null;
  }

  /** True while the image of `page` may still come. */
  pending(page: number): boolean {
    return !this.closed && !this.whole && !this.images.has(page) && this.failureAt(page) === null;
  }

  /**
   * The pages that one part of a screen (`who`) wants now; `focus` is the
   * page the user looks at, asked for first, and `inView` those of `pages`
   * on screen (the others are made ahead). An empty list withdraws them.
   */
  want(who: string, pages: readonly number[], focus = pages[0], inView: readonly number[] = focus === undefined ? [] : [focus]): void {
    if (this.closed) return;
    if (pages.length > 0) this.asked = true;
    if (pages.length === 0) this.wanted.delete(who);
    else this.wanted.set(who, pages);
    if (pages.length === 0) this.inView.delete(who);
    else this.inView.set(who, inView);
    if (focus !== undefined) this.focus = focus;
    for (const page of pages) {
      const image = this.images.get(page);
      if (image) {
        // Recently wanted: last to be dropped.
        this.images.delete(page);
        this.images.set(page, image);
      }
    }
    this.schedule();
  }

  /** Resolves once the image of `page` is there or cannot come. */
  settled(page: number): Promise<void> {
    return new Promise((resolve) => {
      const check = () => {
        if (this.pending(page)) return false;
        this.listeners.delete(check);
        resolve();
        return true;
      };
      if (!check()) this.listeners.add(check);
    });
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Cancels what still runs and lets go of every image. */
  close(): void {
    if (this.closed) return;
    this.closed = true;
    for (const requestId of this.running.values()) this.cancel(requestId);
    this.running.clear();
    this.images.clear();
    this.wanted.clear();
    this.inView.clear();
    this.changed();
    this.listeners.clear();
  }

  private wantedPages(): Set<number> {
    const pages = new Set<number>(this.asked ? [] : [this.focus]);
    for (const list of this.wanted.values()) for (const page of list) pages.add(page);
    return pages;
  }

  private schedule(): void {
    if (this.closed || this.whole || this.count === null) return;
    const batches = batchesFor(this.wantedPages(), this.batchSize, this.count, this.focus);
    const stillWanted = new Set(batches);
    for (const [batch, requestId] of this.running) {
      if (stillWanted.has(batch)) continue;
      this.running.delete(batch);
      this.cancel(requestId);
    }
    const focusBatch = batchOf(this.focus, this.batchSize);
    for (const batch of batches) {
      if (this.running.size >= this.parallel) break;
      if (this.running.has(batch) || this.failedBatches.has(batch) || this.holdsBatch(batch)) continue;
      // Until the first image is there, the focus batch (asked for first) is drawn alone.
      if (this.images.size === 0 && this.running.has(focusBatch)) break;
      this.request(batch);
    }
  }

  /** True when the screen shows a page of `first`..`last` (or, before it said which, when the focus is there). */
  private shows(first: number, last: number): boolean {
    const shown = this.asked ? [...this.inView.values()].flat() : [this.focus];
    return shown.some((page) => page >= first && page <= last);
  }

  private holdsBatch(batch: number): boolean {
    const { first, last } = batchRange(batch, this.batchSize, this.count ?? 0);
    for (let page = first; page <= last; page++) if (!this.images.has(page)) return false;
    return true;
  }

  private request(batch: number): void {
    // Before the count is known the native side stops at the document's end.
    const { first, last } = batchRange(batch, this.batchSize, this.count ?? Number.MAX_SAFE_INTEGER);
    const requestId = randomUuid();
    this.running.set(batch, requestId);
    const current = () => this.running.get(batch) === requestId;
    const range = { firstPage: first, lastPage: last, requestId, inView: this.shows(first, last) };
    this.service.generatePageThumbnails(this.filePath, this.pixelWidth, range).then(
      (images) => {
        if (!current()) return;
        this.running.delete(batch);
        // An older program answers every page whatever the range: keep the ones asked for.
        for (const image of images) if (image.page >= first && image.page <= last) this.keep(image);
        this.evict();
        this.changed();
        this.schedule();
      },
      (failure: unknown) => {
        if (!current()) return;
        this.running.delete(batch);
        this.failedBatches.add(batch);
        this.failures.set(batch, failure);
        this.changed();
        this.schedule();
      },
    );
  }

  private keep(image: PageThumbnail): void {
    this.images.delete(image.page);
    this.images.set(image.page, image);
    this.sizes.set(image.page, { width: image.width / this.scale, height: image.height / this.scale });
  }

  private evict(): void {
    for (const page of pagesToEvict(this.images.keys(), this.wantedPages(), this.cacheLimit)) this.images.delete(page);
  }

  private cancel(requestId: string): void {
    // An older program has no cancel command: its answer is dropped all the same.
    this.service.cancelPageThumbnails(requestId).catch(() => undefined);
  }

  private changed(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }
}
