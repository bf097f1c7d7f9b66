// Writing PNG files in the browser: indexed pictures (1, 2, 4 or 8 bits)
// and RGB screens with the shape of their pixels in a pHYs chunk, as
// picexe writes them. The compression is the browser's own zlib stream.
'use strict';

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

async function zlib(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function header(width, height, bitDepth, colourType) {
  const data = new Uint8Array(13);
  const view = new DataView(data.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  data[8] = bitDepth;
  data[9] = colourType;
  return chunk('IHDR', data);
}

const SIGNATURE = new Uint8Array([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]);

async function assemble(parts) {
  return new Blob([SIGNATURE, ...parts], { type: 'image/png' });
}

// indices: one palette entry a pixel, row-major; palette: red, green, blue.
async function encodeIndexedPng(width, height, bitDepth, palette, indices) {
  const perByte = 8 / bitDepth;
  const rowBytes = Math.ceil(width / perByte);
  const raw = new Uint8Array((rowBytes + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (rowBytes + 1) + 1;
    for (let x = 0; x < width; x++) {
      const value = indices[y * width + x];
      const shift = 8 - bitDepth * (1 + (x % perByte));
      raw[row + Math.floor(x / perByte)] |= value << shift;
    }
  }
  return assemble([header(width, height, bitDepth, 3), chunk('PLTE', palette), chunk('IDAT', await zlib(raw)),
    chunk('IEND', new Uint8Array(0))]);
}

// rgba: 4 bytes a pixel (alpha ignored). One pixel is aspectX wide to
// aspectY high: pixels per unit X = aspectY, Y = aspectX, unit unknown.
async function encodeScreenPng(width, height, rgba, aspectX, aspectY) {
  const raw = new Uint8Array((width * 3 + 1) * height);
  for (let y = 0, o = 0, i = 0; y < height; y++) {
    raw[o++] = 0;
    for (let x = 0; x < width; x++, i += 4) {
      raw[o++] = rgba[i];
      raw[o++] = rgba[i + 1];
      raw[o++] = rgba[i + 2];
    }
  }
  const phys = new Uint8Array(9);
  const view = new DataView(phys.buffer);
  view.setUint32(0, aspectY);
  view.setUint32(4, aspectX);
  return assemble([header(width, height, 8, 2), chunk('pHYs', phys), chunk('IDAT', await zlib(raw)),
    chunk('IEND', new Uint8Array(0))]);
}
