// The node peer of lumen_js_effect_bench: the same effect file rendered for 1,000 lights at 60
// frames per second (frames on fixed 16 ms deadlines) for the given seconds. Prints the processor
// time per second of frames in ms and the frame period's median and median deviation in ms.
"use strict";
const fs = require("fs");
const vm = require("vm");

const [effectFile, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || 5);
const lights = 1000;
const frameMs = 16;

// The effect's globals, as the stand-in gives them.
globalThis.params = { color: [1, 96 / 255, 0], speed: 0.5 };
globalThis.signal = { beat: 0 };
vm.runInThisContext(fs.readFileSync(effectFile, "utf8"));
const render = globalThis.render;

const arrivals = [];
const start = process.hrtime.bigint();
const cpuStart = process.cpuUsage();
let frame = 0;

function tick() {
  const time = (frame * frameMs) / 1000;
  globalThis.signal.beat = Math.exp((-5 * (time % 0.5)) / 0.5);
  const colors = new Uint8Array(lights * 3);
  for (let light = 0; light < lights; ++light) {
    const color = render(light, lights, time);
    colors[light * 3] = Math.round(255 * color[0]);
    colors[light * 3 + 1] = Math.round(255 * color[1]);
    colors[light * 3 + 2] = Math.round(255 * color[2]);
  }
  arrivals.push(Number(process.hrtime.bigint() - start) / 1e6);
  ++frame;
  if (frame * frameMs < seconds * 1000) {
    const next = frame * frameMs - Number(process.hrtime.bigint() - start) / 1e6;
    setTimeout(tick, Math.max(0, next));
  } else {
    report();
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
}

function report() {
  const cpu = process.cpuUsage(cpuStart);
  const periods = arrivals.slice(1).map((at, i) => at - arrivals[i]);
  const middle = median(periods);
  console.log((cpu.user + cpu.system) / 1000 / seconds, middle, median(periods.map((p) => Math.abs(p - middle))));
}

tick();
