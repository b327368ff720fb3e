// Runs the published note model's TensorFlow.js graph on three fixed windows
// and writes, for each, the window and the model's maps, so a test can hold
// the converted model against the original.
//
//   node note-reference.js PACKAGE_FOLDER OUT_FOLDER
//
// PACKAGE_FOLDER is the note model's npm package (with model/ and cjs/). Which
// output is the note map and which the onset map is read from the package's
// own inference code, not assumed. For each case ("silence", "sine", "noise")
// OUT_FOLDER gets CASE.f32: little-endian float32 values, the 43844 window
// samples, then 172 x 88 note values, 172 x 88 onset values and 172 x 264
// contour values, frame after frame. The files are written under a temporary
// name and moved into place, "done" last.

'use strict';
const fs = require('fs');
const path = require('path');
const tf = require('@tensorflow/tfjs-core');
require('@tensorflow/tfjs-backend-cpu');
const converter = require('@tensorflow/tfjs-converter');

const kWindow = 43844;
const kRate = 22050;

function outputNames(packageFolder) {
  const code = fs.readFileSync(path.join(packageFolder, 'cjs', 'inference.js'), 'utf8');
  const table = /OUTPUT_TO_TENSOR_NAME\s*=\s*\{([^}]*)\}/.exec(code);
  if (!table) throw new Error('the package names no outputs (OUTPUT_TO_TENSOR_NAME)');
  const names = {};
  for (const m of table[1].matchAll(/(\w+)\s*:\s*'([^']+)'/g)) names[m[1]] = m[2];
  for (const key of ['frames', 'onsets', 'contours'])
    if (!names[key]) throw new Error(`the package names no "${key}" output`);
  return names;
}

function windows() {
  const silence = new Float32Array(kWindow);
  const sine = new Float32Array(kWindow);
  for (let i = 0; i < kWindow; ++i) sine[i] = 0.5 * Math.sin((2 * Math.PI * 440 * i) / kRate);
  // Half a second of noise from a fixed 32-bit generator, in the middle of the window.
  const noise = new Float32Array(kWindow);
  let state = 12345;
  for (let i = 16000; i < 16000 + kRate / 2; ++i) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    noise[i] = (state / 4294967296 - 0.5) * 0.8;
  }
  return { silence, sine, noise };
}

async function main() {
  const [packageFolder, outFolder] = process.argv.slice(2);
  if (!packageFolder || !outFolder) throw new Error('usage: note-reference.js PACKAGE_FOLDER OUT_FOLDER');
  await tf.setBackend('cpu');
  const names = outputNames(packageFolder);
  const modelFolder = path.join(packageFolder, 'model');
  const graph = JSON.parse(fs.readFileSync(path.join(modelFolder, 'model.json'), 'utf8'));
  const weightSpecs = [];
  const buffers = [];
  for (const group of graph.weightsManifest) {
    weightSpecs.push(...group.weights);
    for (const p of group.paths) buffers.push(fs.readFileSync(path.join(modelFolder, path.basename(p))));
  }
  const all = Buffer.concat(buffers);
  const weightData = all.buffer.slice(all.byteOffset, all.byteOffset + all.byteLength);
  const model = await converter.loadGraphModel({
    load: async () => ({
      modelTopology: graph.modelTopology,
      format: graph.format,
      generatedBy: graph.generatedBy,
      convertedBy: graph.convertedBy,
      signature: graph.signature,
      weightSpecs,
      weightData,
    }),
  });

  fs.mkdirSync(outFolder, { recursive: true });
  for (const [name, samples] of Object.entries(windows())) {
    const input = tf.tensor3d(samples, [1, kWindow, 1]);
    const outputs = model.execute(input, [names.frames, names.onsets, names.contours]);
    const parts = [samples];
    for (const t of outputs) parts.push(t.dataSync());
    const bytes = Buffer.concat(parts.map((p) => Buffer.from(p.buffer, p.byteOffset, p.byteLength)));
    const file = path.join(outFolder, name + '.f32');
    fs.writeFileSync(file + '.partial', bytes);
    fs.renameSync(file + '.partial', file);
    tf.dispose([input, ...outputs]);
  }
  fs.writeFileSync(path.join(outFolder, 'done'), JSON.stringify(names) + '\n');
}

main().catch((e) => {
  process.stderr.write(`note-reference: ${e.message}\n`);
  process.exit(1);
});
