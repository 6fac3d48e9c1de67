import { PageImageSource } from "../services/pageImageSource";
import type { PageThumbnail } from "../services/pdfService";

/** What a page grid reads of its cards' images. */
export interface GridImages {
  readonly version: number;
  image(page: number): PageThumbnail | undefined;
  pending(page: number): boolean;
  want(who: string, pages: readonly number[], focus?: number, inView?: readonly number[]): void;
  subscribe(listener: () => void): () => void;
  /** The width (CSS pixels) the cards show their pages at now. */
  showAt(width: number): void;
}

/**
 * How long the cards' width must hold still before their images are made
 * anew: a window dragged wider asks once for its final width, not for each
 * width it passed through.
 */
export const SETTLE_MS = 250;

/**
 * The page images of a grid's cards, made as wide as the cards show them.
 * When the cards change width (a resized window, split lines shown), a
 * source at the new width takes over once the width has held still for a
 * moment; until its image of a page comes, the card keeps the one it had.
 * The old source stops asking for anything as soon as the new one starts,
 * and goes once every page on screen has its new image.
 */
export class ResizableImages implements GridImages {
  version = 0;
  private current: PageImageSource;
  private previous: PageImageSource | null = null;
  private readonly listeners = new Set<() => void>();
  private readonly wanted = new Map<string, Parameters<GridImages["want"]>>();
  private unsubscribe: (() => void)[] = [];
  private timer: ReturnType<typeof setTimeout> | null = null;
  private closed = false;

  constructor(
    first: PageImageSource,
    private readonly count: number,
    /** A source of the same file at another width. */
    private readonly make: (width: number) => PageImageSource,
    private readonly onWidth: (width: number) => void = () => undefined,
  ) {
    this.current = first;
    this.follow(first);
  }

  /** The width the images are made at now (CSS pixels). */
  get width(): number {
    return this.current.width;
  }

  image(page: number): PageThumbnail | undefined {
    return this.current.image(page) ?? this.previous?.image(page);
  }

  /** The rejection of the page's image at the width shown now, if it cannot be made. */
  failureAt(page: number): { failure: unknown } | null {
    return this.current.failureAt(page);
  }

  pending(page: number): boolean {
    return !this.image(page) && this.current.pending(page);
  }

  want(who: string, pages: readonly number[], focus?: number, inView?: readonly number[]): void {
    if (pages.length === 0) this.wanted.delete(who);
    else this.wanted.set(who, [who, pages, focus, inView]);
    this.current.want(who, pages, focus, inView);
    this.releasePrevious();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  showAt(width: number): void {
    if (this.closed || !(width > 0)) return;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (width === this.current.width) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.replace(width);
    }, SETTLE_MS);
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    if (this.timer !== null) clearTimeout(this.timer);
    for (const stop of this.unsubscribe) stop();
    this.previous?.close();
    this.current.close();
    this.listeners.clear();
  }

  private replace(width: number): void {
    if (this.closed) return;
    this.previous?.close();
    const old = this.current;
    // Its running requests are cancelled; the images it holds stay on the cards.
    for (const who of this.wanted.keys()) old.want(who, []);
    this.previous = old;
    this.current = this.make(width);
    this.follow(this.current);
    for (const args of this.wanted.values()) this.current.want(...args);
    void this.current.open(this.count).catch(() => undefined);
    this.onWidth(width);
    this.changed();
  }

  private follow(source: PageImageSource): void {
    this.unsubscribe.push(
      source.subscribe(() => {
        if (source === this.current) this.releasePrevious();
        this.changed();
      }),
    );
  }

  /** Lets the old images go once every page on screen shows its new one (or cannot). */
  private releasePrevious(): void {
    const previous = this.previous;
    if (!previous) return;
    for (const [, , focus, inView] of this.wanted.values()) {
      const shown = inView ?? (focus === undefined ? [] : [focus]);
      if (shown.some((page) => this.current.pending(page))) return;
    }
    this.previous = null;
    previous.close();
  }

  private changed(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }
}
