// zarvo-test:app
// Scenarios the host tests run inside the real window. The scenario comes
// from the page's query (?scenario=...); its findings go to the test host
// through the bridge ("test_report", printed on stdout), then the window is
// closed. The checks themselves are made by the test driver.

const params = new URLSearchParams(location.search);
const invoke = (command, args) => window.__ZARVO__.invoke(command, args);
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function fetchSummary(path) {
  const response = await fetch(path);
  const body = await response.text();
  const marker = /zarvo-test:(\w+)/.exec(body);
  return {
    status: response.status,
    asset: marker ? marker[1] : null,
    type: response.headers.get("content-type"),
    policy: response.headers.get("content-security-policy"),
  };
}

async function assets() {
  const fetched = {};
  for (const path of ["/", "/index.html", "/assets/app.js/", "/assets/st%79le.css", "/about", "/guide",
                      "/no/such/page"])
    fetched[path] = await fetchSummary(path);
  return {
    href: location.href,
    textColour: getComputedStyle(document.body).color,
    utf8Text: document.getElementById("utf8").textContent,
    moduleText: "Tệp ✓",
    fetched,
  };
}

// A page of another origin inside the app's page: it tries the message
// handler directly, without and with a made-up key. The host's answer is the
// message of the rejection, as the bridge script reads it.
function callFromForeignFrame() {
  const frameScript = `
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zarvo;
    const attempt = (key) => handler
      ? handler.postMessage({ key, command: "test_forbidden", args: {} }).then((t) => "resolved: " + t, (e) => e.message)
      : Promise.resolve("no handler");
    Promise.all([attempt(undefined), attempt("0123456789abcdef0123456789abcdef")])
      .then((replies) => parent.postMessage({ bridge: typeof window.__ZARVO__, replies }, "*"));`;
  return new Promise((resolve) => {
    const frame = document.createElement("iframe");
    window.addEventListener("message", (event) => {
      if (event.source === frame.contentWindow) resolve(event.data);
    });
    frame.src = "data:text/html," + encodeURIComponent(`<script>${frameScript}</scr` + "ipt>");
    document.body.append(frame);
  });
}

// A reply of several megabytes (it reaches the page in parts), whose
// letters of two, three and four bytes fall on every part boundary.
async function longEcho() {
  const text = "a😀Tệp ✓".repeat(400000) + "end";
  const reply = await settle(invoke("test_echo", { text }));
  return { same: reply.value?.echo?.text === text, length: reply.value?.echo?.text?.length ?? null, error: reply.error ?? null };
}

async function invokeScenario() {
  return {
    longEcho: await longEcho(),
    home: await settle(invoke("get_home_dir")),
    echo: await settle(invoke("test_echo", { text: "Tệp ✓", number: 3.5, nested: { list: [1, null, true] } })),
    workerFailure: await settle(invoke("test_fail", { message: "Không thể đọc tệp" })),
    unknown: await settle(invoke("no_such_command", {})),
    aclRefused: await settle(invoke("plugin:window|set_title", { title: "x" })),
    outOfScope: await settle(invoke("plugin:opener|open_url", { url: "file:///etc/passwd" })),
    foreignFrame: await callFromForeignFrame(),
  };
}

async function navigation() {
  const before = location.href;
  const link = document.createElement("a");
  link.href = "https://example.invalid/clicked";
  document.body.append(link);
  link.click();
  location.href = "https://example.invalid/assigned";
  // Had either navigation been let through, this page would be gone before
  // it could report.
  for (let i = 0; i < 5; i++) await invoke("test_echo", { i });
  await sleep(1500);
  return { before, after: location.href, opened: await invoke("test_opened_urls") };
}

// Only app pages may load in the top frame: each attempt to replace this
// page with an inline document must leave it running (else it could not
// report).
async function topFrame() {
  const before = location.href;
  const targets = [
    "about:blank",
    "about:srcdoc",
    URL.createObjectURL(new Blob(["<p>blob page</p>"], { type: "text/html" })),
    "data:text/html,<p>data page</p>",
    `data:application/pdf;base64,${btoa(pdfWithColouredPage())}`,
  ];
  const after = {};
  for (const url of targets) {
    location.href = url;
    await sleep(1000);
    await invoke("test_echo", {});
    after[url.slice(0, 30)] = location.href;
  }
  return { before, after };
}

// A one-page PDF whose page is filled with rgb(51, 153, 102).
function pdfWithColouredPage() {
  const content = "0.2 0.6 0.4 rg 0 0 400 400 re f\n";
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R >>",
    `<< /Length ${content.length} >>\nstream\n${content}endstream`,
  ];
  let pdf = "%PDF-1.4\n";
  const offsets = objects.map((object, i) => {
    const offset = pdf.length;
    pdf += `${i + 1} 0 obj\n${object}\nendobj\n`;
    return offset;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) pdf += `${String(offset).padStart(10, "0")} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return pdf;
}

// Frames may still show inline documents: a PDF preview from a data: URL
// (the test looks for its colour on screen) and a frame without a source,
// which keeps its empty document. The window stays open until the test has
// seen the PDF and creates the file named by "done".
async function inlineFrames() {
  const pdfFrame = document.createElement("iframe");
  pdfFrame.style.cssText = "width: 900px; height: 700px; border: 0";
  pdfFrame.src = `data:application/pdf;base64,${btoa(pdfWithColouredPage())}`;
  document.body.append(pdfFrame);

  const emptyFrame = document.createElement("iframe");
  const emptyLoaded = new Promise((resolve) => emptyFrame.addEventListener("load", () => resolve(true)));
  document.body.append(emptyFrame);
  const emptyFrameLoaded = await Promise.race([emptyLoaded, sleep(5000).then(() => false)]);
  const emptyFrameDocument = emptyFrame.contentDocument && emptyFrame.contentDocument.URL;

  for (let i = 0; i < 1200; i++) {
    const done = await settle(invoke("read_file_base64", { filePath: params.get("done") }));
    if ("value" in done) break;
    await sleep(100);
  }
  return { href: location.href, emptyFrameLoaded, emptyFrameDocument };
}

async function opener() {
  const cases = [
    { name: "target _blank https", href: "https://example.com/a", target: "_blank" },
    { name: "ctrl https", href: "https://example.com/b", ctrlKey: true },
    { name: "shift mailto", href: "mailto:someone@example.com", shiftKey: true },
    { name: "target _blank tel", href: "tel:+84123456789", target: "_blank" },
    { name: "click on element inside link", href: "http://example.com/c", target: "_blank", inner: true },
    { name: "link in shadow root", href: "https://example.com/d", target: "_blank", shadow: true },
    { name: "alt held", href: "https://example.com/alt", target: "_blank", altKey: true },
    { name: "meta held", href: "https://example.com/meta", target: "_blank", metaKey: true },
    { name: "middle button", href: "https://example.com/middle", target: "_blank", button: 1 },
    { name: "no target, no modifier", href: "https://example.com/plain" },
    { name: "file scheme", href: "file:///tmp/report.pdf", target: "_blank" },
    { name: "cancelled by the page", href: "https://example.com/cancelled", target: "_blank", cancel: true },
    { name: "anchor without href", target: "_blank" },
  ];
  const results = [];
  for (const c of cases) {
    const anchor = document.createElement("a");
    if (c.href) anchor.setAttribute("href", c.href);
    if (c.target) anchor.target = c.target;
    anchor.textContent = c.name;
    if (c.cancel) anchor.addEventListener("click", (event) => event.preventDefault());
    let clicked = anchor;
    if (c.inner) {
      clicked = document.createElement("span");
      anchor.append(clicked);
    }
    if (c.shadow) {
      const host = document.createElement("div");
      host.attachShadow({ mode: "open" }).append(anchor);
      document.body.append(host);
    } else {
      document.body.append(anchor);
    }
    const event = new MouseEvent("click", {
      bubbles: true, cancelable: true, composed: true, button: c.button ?? 0,
      ctrlKey: !!c.ctrlKey, shiftKey: !!c.shiftKey, altKey: !!c.altKey, metaKey: !!c.metaKey,
    });
    clicked.dispatchEvent(event);
    results.push({ name: c.name, prevented: event.defaultPrevented });
  }
  const direct = await settle(invoke("plugin:opener|open_url", { url: "https://example.com/direct?x=1" }));
  return { results, direct, opened: await invoke("test_opened_urls"), href: location.href };
}

async function realOpener() {
  return { open: await settle(invoke("plugin:opener|open_url", { url: params.get("url") })) };
}

async function waitForDialogs(count) {
  for (let i = 0; i < 1200; i++) {
    const log = await invoke("test_dialog_log");
    if (log.length >= count) return log;
    await sleep(50);
  }
  throw new Error(`only ${(await invoke("test_dialog_log")).length} dialogs appeared, ${count} expected`);
}

async function dialogs() {
  const dir = params.get("dir");
  const pdf = [{ name: "PDF", extensions: ["pdf"] }];
  const answer = (...answers) => invoke("test_dialog_plan", { answers });
  const report = {};

  await answer({ response: "ok" });
  report.alertReturnedUndefined = window.alert("Xin chào ✓") === undefined;
  await waitForDialogs(1);

  await answer({ response: "ok" });
  const pending = window.confirm("Proceed?");
  report.confirmIsPromise = pending instanceof Promise;
  report.confirmOk = await pending;
  await answer({ response: "cancel" });
  report.confirmCancel = await window.confirm("Proceed?");

  await answer({ response: "accept", select: [`${dir}/a.pdf`] });
  report.openSingle = await settle(invoke("plugin:dialog|open", { filters: pdf, multiple: false }));
  await answer({ response: "accept", select: [`${dir}/a.pdf`, `${dir}/b.pdf`] });
  report.openMultiple = await settle(invoke("plugin:dialog|open", { filters: pdf, multiple: true }));
  await answer({ response: "cancel" });
  report.openCancel = await settle(invoke("plugin:dialog|open", { filters: pdf, multiple: false }));

  await answer({ response: "accept" });
  report.saveWholePath = await settle(invoke("plugin:dialog|save", { filters: pdf, defaultPath: `${dir}/out/merged.pdf` }));
  await answer({ response: "accept" });
  report.saveBareName = await settle(invoke("plugin:dialog|save", { filters: pdf, defaultPath: "report.pdf" }));
  // The first answer accepts the chooser, the second the question whether
  // to replace the existing file.
  await answer({ response: "accept" }, { response: "accept" });
  report.saveExisting = await settle(invoke("plugin:dialog|save", { filters: pdf, defaultPath: `${dir}/existing.pdf` }));
  await answer({ response: "cancel" });
  report.saveCancel = await settle(invoke("plugin:dialog|save", { filters: pdf, defaultPath: "x.pdf" }));

  report.badArgs = await settle(invoke("plugin:dialog|open", { multiple: "yes" }));
  report.log = await invoke("test_dialog_log");
  return report;
}

// The same dialog calls with and without automation mode: the test checks
// who answered them (the answers file or the native dialogs, which the
// responder cancels) and what was logged.
async function scriptedDialogs() {
  const pdf = [{ name: "PDF", extensions: ["pdf"] }];
  const cancel = { response: "cancel" };
  await invoke("test_dialog_plan", { answers: Array(7).fill(cancel) });
  const calls = [
    ["save", () => invoke("plugin:dialog|save", { filters: pdf, defaultPath: "báo cáo.pdf" })],
    ["openMultiple", () => invoke("plugin:dialog|open", { filters: pdf, multiple: true })],
    ["openSingle", () => invoke("plugin:dialog|open", {})],
    ["confirm", () => window.confirm("Thay thế?")],
    ["alert", () => invoke("plugin:dialog|message", { message: "Xong" })],
    ["confirmWhenNoneLeft", () => window.confirm("Again?")],
    ["saveWhenNoneLeft", () => invoke("plugin:dialog|save", { filters: pdf })],
  ];
  const report = {};
  for (const [name, call] of calls) report[name] = await settle(call());
  report.openUrl = await settle(invoke("plugin:opener|open_url", { url: "https://example.com/help?q=1" }));
  report.openFile = await settle(invoke("plugin:opener|open_url", { url: "file:///etc/passwd" }));
  report.launched = await invoke("test_opened_urls");
  report.nativeDialogs = (await invoke("test_dialog_log")).length;
  return report;
}

async function closeWhileRunning() {
  invoke("test_block");  // answers never; the window closes meanwhile
  return { blockingCommandStarted: true };
}

async function storageWrite() {
  localStorage.setItem("zarvo_test", params.get("value"));
  return { written: localStorage.getItem("zarvo_test") };
}

async function storageRead() {
  return { value: localStorage.getItem("zarvo_test") };
}

const scenarios = {
  assets,
  invoke: invokeScenario,
  navigation,
  "top-frame": topFrame,
  "inline-frames": inlineFrames,
  "scripted-dialogs": scriptedDialogs,
  opener,
  "real-opener": realOpener,
  dialogs,
  "close-while-running": closeWhileRunning,
  "storage-write": storageWrite,
  "storage-read": storageRead,
};

(async () => {
  let report;
  try {
    const scenario = scenarios[params.get("scenario")];
    report = scenario ? await scenario() : { crashed: `unknown scenario ${params.get("scenario")}` };
  } catch (error) {
    report = { crashed: String((error && error.stack) || error) };
  }
  await invoke("test_report", report);
  await invoke("test_close_window");
})();
