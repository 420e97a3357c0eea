// The operator's page in Debian's chromium, headless, driven by puppeteer-core: the token given
// once, the rosette job dropped on the page, the queue released, the canvas drawn and the job's
// last message shown; then a long job stopped with the big button.
//   node page_test.js TOOL EXAMPLES_DIR
"use strict";

const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const [tool, examples] = process.argv.slice(2);
const kSkip = 77;  // CTest's "skipped"

function findChromium() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("which", [name], { encoding: "utf8" }).trim();
    } catch (e) { /* not this one */ }
  }
  return "";
}

let puppeteer;
try {
  puppeteer = require("puppeteer-core");
} catch (e) {
  console.log("SKIP: puppeteer-core is not installed (scripts/setup.sh installs it)");
  process.exit(kSkip);
}
const chromium = findChromium();
if (!chromium) {
  console.log("SKIP: chromium is not on PATH (scripts/setup.sh installs it)");
  process.exit(kSkip);
}

function startService(data) {
  return new Promise((resolve, reject) => {
    const service = spawn(tool, ["serve", "--listen", "127.0.0.1:0", "--data", data],
                          { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    service.stdout.on("data", (chunk) => {
      out += chunk;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) resolve({ service, url: m[1] });
    });
    service.on("exit", (code) => reject(new Error("the service ended: " + code)));
  });
}

async function main() {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel_page_test."));
  const { service, url } = await startService(data);
  const token = fs.readFileSync(path.join(data, "token"), "utf8").trim();
  const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
  const outside = [];
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(10000);
    // The page may reach nothing but the service.
    page.on("request", (r) => { if (!r.url().startsWith(url)) outside.push(r.url()); });
    await page.goto(url + "/");

    await page.waitForSelector("#token-dialog[open]");
    await page.type("#token-input", token);
    await page.click("#token-save");
    await page.waitForFunction(() => document.getElementById("connection").textContent === "live");

    // The rosette job, dropped on the page.
    const rosette = fs.readFileSync(path.join(examples, "rosette.lua"), "utf8");
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], "rosette.lua"));
      document.getElementById("drop").dispatchEvent(
          new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, rosette);
    await page.waitForFunction(() => /queued/.test(document.getElementById("upload-result").textContent));
    await page.click("#hold-toggle");
    await page.waitForFunction(() => document.getElementById("messages").textContent.includes("Rosette marked"));
    await page.waitForFunction(() => Number(document.getElementById("canvas").dataset.segments) > 0);
    const inked = await page.evaluate(() => {
      const c = document.getElementById("canvas");
      const pixels = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      let dark = 0;
      for (let i = 0; i < pixels.length; i += 4) if (pixels[i] < 128) ++dark;
      return dark;
    });
    if (inked < 500) throw new Error("the canvas shows almost nothing: " + inked + " dark pixels");

    // A long job, chosen with the file button, stopped with the big button.
    const long = path.join(data, "long.lua");
    fs.writeFileSync(long, 'report("long job started")\nfor i = 1, 2000 do\n' +
                     '  image.line(-1, 0, 1, i % 10 / 10)\n  sleep(20)\nend\n');
    const input = await page.$("#file");
    await input.uploadFile(long);
    await page.waitForFunction(() => document.getElementById("messages").textContent.includes("long job started"));
    await page.waitForFunction(() => !document.getElementById("stop").disabled);
    await page.click("#stop");
    await page.waitForFunction(() => document.getElementById("messages").textContent.includes("Interrupted!"));
    if (outside.length) throw new Error("the page reached beyond the service: " + outside.join(", "));
    console.log("page test passed");
  } finally {
    await browser.close();
    service.kill("SIGTERM");
    fs.rmSync(data, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (e) => { console.error("FAILED:", e.message); process.exit(1); });
