// What the page-screen benchmarks watch in the page: helpers installed once
// per page (wait for a condition frame by frame, watch the frames while the
// pointer moves), the choice of a file timed from the click, and the
// conditions that mean a screen shows its first page image.
import type { App } from "../../ui/e2e/harness/app";

// Helpers installed once per page: wait for a condition frame by frame, and
// watch the frames while the pointer moves.
export const INSTALL = `
  window.__bench = {
    until(ready, start, limit = 60000) {
      return new Promise((resolve) => {
        const check = () => {
          let value = false;
          try { value = ready(); } catch {}
          const now = performance.now();
          if (value) return requestAnimationFrame(() => resolve(now - start));
          if (now - start > limit) return resolve(-1);
          requestAnimationFrame(check);
        };
        check();
      });
    },
    frames: null,
    // While the pointer moves: the gaps between frames, and how long the
    // page's thread was kept busy at a time (a chain of zero timeouts
    // falls behind by as much as any task in between takes).
    watchFrames() {
      const watch = { gaps: [], busy: [], last: performance.now(), lastTick: performance.now(), moves: 0, on: true };
      const frame = () => {
        const now = performance.now();
        watch.gaps.push(now - watch.last);
        watch.last = now;
        if (watch.on) requestAnimationFrame(frame);
      };
      const tick = () => {
        const now = performance.now();
        watch.busy.push(now - watch.lastTick);
        watch.lastTick = now;
        if (watch.on) setTimeout(tick, 0);
      };
      watch.count = () => watch.moves++;
      window.addEventListener("pointermove", watch.count, true);
      requestAnimationFrame(frame);
      setTimeout(tick, 0);
      this.frames = watch;
    },
    stopFrames() {
      const watch = this.frames;
      watch.on = false;
      window.removeEventListener("pointermove", watch.count, true);
      const sorted = (list) => list.slice(1).sort((a, b) => a - b);
      const gaps = sorted(watch.gaps);
      const busy = sorted(watch.busy);
      return { moves: watch.moves, frame: gaps.at(-1) ?? 0, framep95: gaps[Math.floor(gaps.length * 0.95)] ?? 0, busy: busy.at(-1) ?? 0, busyp95: busy[Math.floor(busy.length * 0.95)] ?? 0 };
    },
  };`;

/** Clicks the file zone and times each condition of `ready` (page expressions) from the click. */
export async function chooseAndTime(app: App, path: string, ...ready: string[]): Promise<number[]> {
  app.answerDialogs(path);
  return (await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const zone = [...document.querySelectorAll("main button")].find((b) => /Click to (select a PDF file|replace)/.test(b.innerText));
     const start = performance.now();
     zone.click();
     Promise.all([${ready.map((condition) => `window.__bench.until(() => ${condition}, start)`).join(", ")}]).then(done);`,
  )) as number[];
}

export const FIRST_CARD_IMAGE = `[...document.querySelectorAll(".thumb-img")].some((i) => i.complete && i.naturalWidth > 0)`;
export const pagesShown = (count: number) => `document.querySelector("header").textContent.includes("— ${count} pages")`;
export const PAGE_ONE_IMAGE = `(() => { const i = document.querySelector("main img[alt='Page 1']"); return i && i.complete && i.naturalWidth > 0; })()`;
// The canvas shrunk onto a small one first: reading the whole page every
// frame would itself fill the web process with garbage.
export const CANVAS_PAINTED = `(() => {
  const c = document.querySelector("main canvas");
  if (!c) return false;
  const small = Object.assign(document.createElement("canvas"), { width: 100, height: 130 });
  const painter = small.getContext("2d");
  painter.drawImage(c, 0, 0, 100, 130);
  const d = painter.getImageData(0, 0, 100, 130).data;
  for (let i = 0; i < d.length; i += 4) if (d[i] < 250) return true;
  return false;
})()`;
