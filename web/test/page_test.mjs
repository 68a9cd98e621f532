// The page in Debian's headless Chromium: a floppy installation typed with the keyboard onto
// images made by mtools, the changed image downloaded and checked by mtools and fsck.fat, its
// KV.DEF held against the native program's from the same keys; then a run stopped by the break
// key that changes nothing; then a hard-disk installation onto a partitioned image on C:. Both
// downloaded images are read back by DOSBox (headless, through testsupport's harness). Prints the
// page's figures (bytes, times, memory) for the record.
//
// node page_test.mjs BUILD_WEB_DIR [NATIVE_BINARY [DOSBOX_COPY]]
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';
import { performance } from 'node:perf_hooks';
import zlib from 'node:zlib';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

const webDir = path.resolve(process.argv[2]);
const here = path.dirname(new URL(import.meta.url).pathname);
const native = path.resolve(process.argv[3] || path.join(here, '../../build/release/zidoduva'));
const dosboxCopy = path.resolve(process.argv[4] || path.join(path.dirname(native), 'zidoduva_dosbox_copy'));
const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'zidoduva-page-'));

function tool(name, args) {
  return execFileSync(name, args, { encoding: 'latin1', env: { ...process.env, MTOOLS_SKIP_CHECK: '1' } });
}

// A 1.44 MB floppy holding the files, made and filled by mtools.
function floppy(name, files) {
  const image = path.join(temp, name);
  tool('mformat', ['-C', '-i', image, '-f', '1440', '::']);
  for (const [dosName, bytes] of Object.entries(files)) {
    const source = path.join(temp, 'source');
    fs.writeFileSync(source, Buffer.from(bytes, 'latin1'));
    tool('mcopy', ['-o', '-i', image, source, `::${dosName}`]);
  }
  return image;
}

// A hard-disk image (20 MiB, or ZIDODUVA_PAGE_DISK_MIB for the memory figure of a larger one)
// with one FAT16 partition at sector 63 holding C:\KV and
// C:\COMMAND.COM, by sfdisk, mkfs.fat and mtools.
const partitionOffset = 63 * 512;
function hardDisk(name) {
  const image = path.join(temp, name);
  fs.writeFileSync(image, '');
  const sectors = Number(process.env.ZIDODUVA_PAGE_DISK_MIB || 20) * 2048;
  fs.truncateSync(image, sectors * 512);
  execFileSync('sfdisk', ['-q', image], { input: 'start=63, type=06\n' });
  tool('mkfs.fat', ['-F', '16', '--offset', '63', image, String(Math.floor((sectors - 63) / 2))]);
  tool('mmd', ['-i', `${image}@@${partitionOffset}`, '::KV']);
  const shell = path.join(temp, 'shell');
  fs.writeFileSync(shell, 'shell');
  tool('mcopy', ['-i', `${image}@@${partitionOffset}`, shell, '::COMMAND.COM']);
  return image;
}

// fsck.fat's verdict on the partition, taken out of the image.
function fsckPartition(image) {
  const partition = path.join(temp, 'partition.img');
  fs.writeFileSync(partition, fs.readFileSync(image).subarray(partitionOffset));
  return spawnSync('fsck.fat', ['-n', partition], { encoding: 'latin1' });
}

const large = Array.from({ length: 10000 }, (_, i) => String.fromCharCode((i * 7 + 3) % 256)).join('');
const supportFiles = {
  'KVPR01AB.OVR': large, 'KVPR11AB.OVR': '\x1a', 'KVPR16AB.OVR': 'MZ\r\n\x1a\0\xff',
};
const oldDefinitions = '.ID EP,80,11,2,0,1,2/N\r\nthe working configuration\r\n';

// The speed lines depend on the machine: their figures are left out of comparisons.
const withoutSpeedFigures = (text) =>
  text.replace(/^\.FR [^\r\n]*/m, '.FR').replace(/^\.SC [^\r\n]*/m, '.SC');

// The keys of the run, as the native program reads them from standard input: a printer number
// out of range (asked again), then "16" with Home and Del making it 6 and a 7 typed at the end
// taken back by Backspace, Ins and End on the port question, F5 and F1 ignored, every other
// answer its default.
const nativeKeys = '99\r16\x1b[H\x1b[3~\x1b[F7\x7f\r\x1b[2~\x1b[F\x1b[15~\x1bOP\r\r\r\r\r\r';
// A hard-disk installation with no tail: a letter where a number is asked ("Redo from start"),
// drive "c" typed at the drive question, every other answer its default.
const hardDiskKeys = '\r\rx\r\r\r\r\rc\r\r';

function serve(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                  '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function waitForFile(dir, name) {
  const file = path.join(dir, name);
  for (let i = 0; i < 600; ++i) {
    if (fs.existsSync(file) && !fs.existsSync(file + '.crdownload')) return file;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${name} was not downloaded`);
}

function shippedBytes() {
  const files = ['index.html', 'page.js', 'page.css', 'zidoduva.js', 'zidoduva.wasm',
                 'xterm/xterm.js', 'xterm/xterm.css'];
  let plain = 0;
  let gzipped = 0;
  const each = {};
  for (const f of files) {
    const bytes = fs.readFileSync(path.join(webDir, f));
    const packed = zlib.gzipSync(bytes, { level: 9 }).length;
    each[f] = `${bytes.length}/${packed}`;
    plain += bytes.length;
    gzipped += packed;
  }
  return { plain, gzipped, each };
}

// What DOSBox reads of the files NAMES on a downloaded image (kind floppy or hdd): their bytes by
// name, or null when DOSBox is not installed.
function readByDosbox(kind, image, names) {
  const out = fs.mkdtempSync(path.join(temp, 'dosbox-'));
  const run = spawnSync(dosboxCopy, [kind, image, out, ...names], { encoding: 'latin1' });
  if (run.status === 77) return null;
  assert.equal(run.status, 0, run.stderr);
  const found = {};
  for (const name of names) {
    const copied = path.join(out, name.toUpperCase());
    if (fs.existsSync(copied)) found[name] = fs.readFileSync(copied, 'latin1');
  }
  return found;
}

// The resident memory of the largest renderer process of the browser (the page's tab): the images
// are array buffers outside the JavaScript heap, so the heap's figure alone misses them.
function rendererResidentBytes(browserPid) {
  let largest = 0;
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const commandLine = fs.readFileSync(`/proc/${entry}/cmdline`, 'latin1');
      if (!commandLine.includes('--type=renderer')) continue;
      const status = fs.readFileSync(`/proc/${entry}/status`, 'latin1');
      const parent = Number(/^PPid:\s+(\d+)/m.exec(status)[1]);
      const rss = Number(/^VmRSS:\s+(\d+) kB/m.exec(status)?.[1] ?? 0) * 1024;
      const grand = Number(/^PPid:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${parent}/status`, 'latin1'))[1]);
      if (parent === browserPid || grand === browserPid) largest = Math.max(largest, rss);
    } catch { /* gone meanwhile */ }
  }
  return largest;
}

// The page's memory: the JavaScript heap, the wasm memory and the tab's resident memory.
async function memory(page) {
  const cdp = await page.createCDPSession();
  // What the page holds, not what it let go and the collector has not taken yet.
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('Performance.enable');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const metric = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
  return { jsHeapUsed: metric('JSHeapUsedSize'), jsHeapTotal: metric('JSHeapTotalSize'),
           wasmMemory: await page.evaluate(() => Module.HEAPU8.length),
           rendererResident: rendererResidentBytes(page.browser().process().pid) };
}

async function main() {
  assert.ok(fs.existsSync(native), `the native program is missing: ${native} (build the release preset)`);
  assert.ok(fs.existsSync(dosboxCopy), `${dosboxCopy} is missing (build the release preset)`);
  const figures = {};
  figures.shipped = shippedBytes();
  assert.ok(figures.shipped.plain <= 2 * 1024 * 1024, `the page ships ${figures.shipped.plain} bytes`);

  const programDisk = floppy('program.img', { 'KV.DEF': oldDefinitions });
  const supportDisk = floppy('support.img', supportFiles);
  const supportBefore = fs.readFileSync(supportDisk);

  // The same keys on copies of the same images, by the native program.
  const nativeA = path.join(temp, 'native-a.img');
  const nativeB = path.join(temp, 'native-b.img');
  fs.copyFileSync(programDisk, nativeA);
  fs.copyFileSync(supportDisk, nativeB);
  const t0 = performance.now();
  const nativeRun = spawnSync(native, ['--drive', `A=${nativeA}`, '--drive', `B=${nativeB}`, 'DRIVE', 'A'],
                              { input: nativeKeys, encoding: 'latin1' });
  figures.nativeRunMs = Math.round(performance.now() - t0);
  assert.equal(nativeRun.status, 0, nativeRun.stderr);
  const nativeDefinitions = tool('mtype', ['-i', nativeA, '::KV.DEF']);
  const hardDiskImage = hardDisk('hd.img');
  const nativeC = path.join(temp, 'native-c.img');
  fs.copyFileSync(hardDiskImage, nativeC);
  const nativeHardRun = spawnSync(native, ['--drive', `C=${nativeC}`],
                                  { input: hardDiskKeys, encoding: 'latin1' });
  assert.equal(nativeHardRun.status, 0, nativeHardRun.stderr);
  const nativeHardDefinitions = tool('mtype', ['-i', `${nativeC}@@${partitionOffset}`, '::KV.DEF']);

  const server = await serve(webDir);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const downloads = path.join(temp, 'downloads');
  fs.mkdirSync(downloads);
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--disable-default-apps',
                '--disable-extensions', '--no-default-browser-check', '--mute-audio'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, args,
    userDataDir: path.join(temp, 'profile'), protocolTimeout: 60000,
  });
  try {
    const page = await browser.newPage();
    const outside = [];
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      const url = request.url();
      if (url.startsWith(origin) || url.startsWith('blob:') || url.startsWith('data:')) request.continue();
      else { outside.push(url); request.abort(); }
    });
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });

    const loadStart = performance.now();
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => !document.querySelector('#start').disabled);
    figures.loadToReadyMs = Math.round(performance.now() - loadStart);
    assert.equal(await page.$eval('#tail', (e) => e.value), '');

    // A: by the file chooser, B: by dropping the image on the page.
    await (await page.$('input[type=file][data-drive=A]')).uploadFile(programDisk);
    await page.waitForFunction(() => document.querySelector('#tail').value === 'DRIVE A');
    const supportBytes = [...fs.readFileSync(supportDisk)];
    await page.evaluate((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'support.img'));
      document.querySelector('main').dispatchEvent(
        new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, supportBytes);
    await page.waitForFunction(() =>
      document.querySelector('.name[data-drive=B]').textContent === 'support.img');

    const screen = () => page.evaluate(() => window.zidoduva.screenText());
    const waitForScreen = (text, times = 1) => page.waitForFunction((t, n) =>
      window.zidoduva.screenText().split(t).length > n, { timeout: 20000 }, text, times);

    const runStart = performance.now();
    await page.click('#start');
    await waitForScreen('Please choose your printer by number');
    figures.startToFirstScreenMs = Math.round(performance.now() - runStart);
    if (process.env.ZIDODUVA_PAGE_SCREENSHOT)
      await page.screenshot({ path: process.env.ZIDODUVA_PAGE_SCREENSHOT, fullPage: true });
    const rows = (await screen()).split('\n');
    assert.equal(rows.length, 25);
    assert.ok(rows.every((row) => [...row].length === 80), 'rows of 80 cells');
    assert.match(rows[0], /S K A R V E L/);
    assert.ok(rows.some((row) => row.includes('ENTER ◄─┘')), 'CP437 glyphs');

    const prompt = 'Please choose your printer by number';
    await page.keyboard.type('99');
    await page.keyboard.press('Enter');
    await waitForScreen(prompt, 2);  // out of range: asked again
    await page.keyboard.type('16');
    await page.keyboard.press('Home');
    await page.keyboard.press('Delete');
    await page.keyboard.press('End');
    await page.keyboard.type('7');
    await waitForScreen('default =  6 ): 67 ');
    await page.keyboard.press('Backspace');
    await waitForScreen('default =  6 ): 6 ');
    await page.keyboard.press('Enter');
    await waitForScreen('Please select by number (1-5, default=1)');
    await page.keyboard.press('Insert');
    await page.keyboard.press('End');
    await page.keyboard.press('F5');  // would reload the page if the browser kept its use
    await page.keyboard.press('F1');
    await page.keyboard.press('Enter');
    for (const next of ['Please reply with a number (0-3', 'Please choose paper width',
                        'Can SKARVEL expect to find a mouse driver', 'Please choose by number (1 or 2',
                        'Are you installing to a FLOPPY or a HARD drive']) {
      await waitForScreen(next);
      await page.keyboard.press('Enter');
    }
    await page.waitForFunction(() => window.zidoduva.status !== null, { timeout: 20000 });
    figures.wholeRunMs = Math.round(performance.now() - runStart);
    assert.equal(await page.evaluate(() => window.zidoduva.status), 0);
    assert.match(await screen(), /SKARVEL\/3 is customized and ready for use\./);
    assert.match(await page.$eval('#ending-words', (e) => e.textContent), /configuration is complete/);

    // Only A: changed; leaving now would ask first.
    assert.equal(await page.$$eval('a[download][data-drive]', (as) => as.map((a) => a.dataset.drive).join()), 'A');
    const asksBeforeLeaving = () => page.evaluate(() => {
      const event = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(await asksBeforeLeaving(), true);

    await page.click('a[download][data-drive=A]');
    const downloaded = await waitForFile(downloads, 'program.img');
    await page.click('a[download][data-file="KV.DEF"]');
    const definitionsAlone = await waitForFile(downloads, 'KV.DEF');
    assert.equal(await asksBeforeLeaving(), false);

    const fsck = spawnSync('fsck.fat', ['-n', downloaded], { encoding: 'latin1' });
    assert.equal(fsck.status, 0, fsck.stdout + fsck.stderr);
    const definitions = tool('mtype', ['-i', downloaded, '::KV.DEF']);
    assert.equal(withoutSpeedFigures(definitions), withoutSpeedFigures(nativeDefinitions));
    assert.match(definitions, /^\.ID FX,80,11,2,0,1,2\/N\r\n/);
    assert.equal(fs.readFileSync(definitionsAlone, 'latin1'), definitions);
    for (const [name, bytes] of Object.entries(supportFiles))
      assert.equal(tool('mtype', ['-i', downloaded, `::${name}`]), bytes, name);
    assert.ok(supportBefore.equals(fs.readFileSync(supportDisk)));
    const readByEmulator = readByDosbox('floppy', downloaded, ['KV.DEF', ...Object.keys(supportFiles)]);
    if (readByEmulator === null) {
      figures.dosbox = 'not installed: the downloaded images were not read by DOSBox';
    } else {
      assert.equal(readByEmulator['KV.DEF'], definitions);
      for (const [name, bytes] of Object.entries(supportFiles)) assert.equal(readByEmulator[name], bytes, name);
    }

    figures.afterFloppyRun = await memory(page);

    // Run again, on the changed images: the break key at the first question ends the dialogue
    // after "Hit any key to return to system", and no image changes.
    await page.click('#again');
    await page.waitForFunction(() => window.zidoduva.status === null && window.zidoduva.running());
    await waitForScreen(prompt);
    await page.keyboard.type('12');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    await waitForScreen('Hit any key to return to system');
    assert.match(await screen(), /\*Break\*/);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.zidoduva.status !== null);
    assert.equal(await page.$$eval('a[download]', (as) => as.length), 0);
    assert.equal(await page.evaluate(() => window.zidoduva.status), 4);
    assert.match(await page.$eval('#ending-words', (e) => e.textContent),
        /You stopped the dialogue\. No image was changed\./);
    assert.equal(await asksBeforeLeaving(), false);

    // A fresh page, a hard-disk image on C: and no tail.
    page.on('dialog', (dialog) => dialog.accept());
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => !document.querySelector('#start').disabled);
    await (await page.$('input[type=file][data-drive=C]')).uploadFile(hardDiskImage);
    await page.waitForFunction(() =>
      document.querySelector('.name[data-drive=C]').textContent === 'hd.img');
    assert.equal(await page.$eval('#tail', (e) => e.value), '');
    await page.click('#start');
    const hardSteps = [
      ['Please choose your printer by number', '\r'],
      ['Please select by number (1-5, default=1)', '\r'],
      ['Please reply with a number (0-3', 'x\r'],
      ['Redo from start', '\r'],
      ['Please choose paper width', '\r'],
      ['Can SKARVEL expect to find a mouse driver', '\r'],
      ['Please choose by number (1 or 2', '\r'],
      ['If in doubt, just press ENTER', 'c\r'],
      ['Are you installing to a FLOPPY or a HARD drive', '\r'],
    ];
    for (const [text, typed] of hardSteps) {
      await waitForScreen(text);
      for (const c of typed) await page.keyboard.press(c === '\r' ? 'Enter' : c);
    }
    await page.waitForFunction(() => window.zidoduva.status !== null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => window.zidoduva.status), 0);
    assert.match(await screen(), /C:KV\.DEF/);
    await page.click('a[download][data-drive=C]');
    const hardDownloaded = await waitForFile(downloads, 'hd.img');
    const hardFsck = fsckPartition(hardDownloaded);
    assert.equal(hardFsck.status, 0, hardFsck.stdout + hardFsck.stderr);
    const hardDefinitions = tool('mtype', ['-i', `${hardDownloaded}@@${partitionOffset}`, '::KV.DEF']);
    assert.equal(withoutSpeedFigures(hardDefinitions), withoutSpeedFigures(nativeHardDefinitions));
    figures.afterHardDiskRun = await memory(page);
    const hardByEmulator = readByDosbox('hdd', hardDownloaded, ['KV.DEF']);
    if (hardByEmulator !== null) assert.equal(hardByEmulator['KV.DEF'], hardDefinitions);
    assert.match(hardDefinitions, /^\.F7 \.BF \?C:\\KV\\\r$/m);

    assert.deepEqual(outside, [], 'requests outside the page origin');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
  }
  console.log(JSON.stringify(figures, null, 1));
  fs.rmSync(temp, { recursive: true, force: true });
}

main().catch((error) => {
  console.error(error);
  console.error(`kept for inspection: ${temp}`);
  process.exit(1);
});
