// Test images written by our own code, byte by byte, for the kinds of file
// the browser's encoders cannot write: PNGs of any colour type with an
// embedded colour profile and transparency, GIFs, and the colour profile
// itself (a matrix and gamma profile of wide-gamut primaries).
import { deflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function u32be(value) { return Buffer.from([value >>> 24, (value >>> 16) & 0xFF, (value >>> 8) & 0xFF, value & 0xFF]); }

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  return Buffer.concat([u32be(data.length), body, u32be(crc32(body))]);
}

// A PNG from its chunks, each [type, data], with their lengths and CRCs.
export function png(...chunks) {
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
    ...chunks.map(([type, data]) => chunk(type, data))]);
}

// A PNG of `width` x `height` from `samples` (a Uint8Array, rows one after
// another, `channels` samples a pixel of `depth` bits, 16-bit ones big
// end first): colourType 0 grey, 2 RGB, 3 palette (`palette`: RGB bytes,
// `transparency`: tRNS bytes), 4 grey and alpha, 6 RGBA. `profile`: an ICC
// profile to embed; `orientation`: an EXIF orientation (1 to 8) to carry.
export function writePng({ width, height, colourType, depth = 8, samples, palette, transparency, profile, orientation }) {
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colourType];
  const rowBytes = Math.ceil((width * channels * depth) / 8);
  const raw = Buffer.alloc((rowBytes + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (rowBytes + 1)] = 0;  // no filter
    Buffer.from(samples.buffer, samples.byteOffset + y * rowBytes, rowBytes).copy(raw, y * (rowBytes + 1) + 1);
  }
  const header = Buffer.concat([u32be(width), u32be(height), Buffer.from([depth, colourType, 0, 0, 0])]);
  const chunks = [['IHDR', header]];
  if (profile) chunks.push(['iCCP', Buffer.concat([Buffer.from('wide\0\0', 'latin1'), deflateSync(profile)])]);
  if (orientation) {
    // A TIFF header (big end first) and one directory of one entry:
    // Orientation, a SHORT.
    chunks.push(['eXIf', Buffer.from([0x4D, 0x4D, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
      0, orientation, 0, 0, 0, 0, 0, 0])]);
  }
  if (palette) chunks.push(['PLTE', Buffer.from(palette)]);
  if (transparency) chunks.push(['tRNS', Buffer.from(transparency)]);
  chunks.push(['IDAT', deflateSync(raw)], ['IEND', Buffer.alloc(0)]);
  return png(...chunks);
}

function s15Fixed16(value) { return u32be(Math.round(value * 65536) >>> 0); }

function xyzTag(x, y, z) { return Buffer.concat([Buffer.from('XYZ \0\0\0\0', 'latin1'), s15Fixed16(x), s15Fixed16(y), s15Fixed16(z)]); }

// An ICC (version 2) display profile: red, green and blue primaries of a
// wide gamut, adapted to D50, each channel a gamma curve of `gamma`.
export function wideGamutProfile(gamma = 2.2) {
  const text = 'wide gamut test profile';
  const desc = Buffer.alloc(12 + text.length + 1 + 12 + 67);
  desc.write('desc', 0, 'latin1');
  desc.writeUInt32BE(text.length + 1, 8);
  desc.write(text, 12, 'latin1');
  const curve = Buffer.concat([Buffer.from('curv\0\0\0\0', 'latin1'), u32be(1),
    Buffer.from([Math.floor(gamma), Math.round((gamma % 1) * 256)]), Buffer.alloc(2)]);
  const tags = [
    ['desc', desc],
    ['wtpt', xyzTag(0.9642, 1.0, 0.8249)],
    ['rXYZ', xyzTag(0.6097, 0.3111, 0.0195)],
    ['gXYZ', xyzTag(0.2053, 0.6257, 0.0609)],
    ['bXYZ', xyzTag(0.1492, 0.0632, 0.7446)],
    ['rTRC', curve], ['gTRC', curve], ['bTRC', curve],
    ['cprt', Buffer.concat([Buffer.from('text\0\0\0\0none\0', 'latin1'), Buffer.alloc(3)])],
  ];
  const table = Buffer.alloc(4 + tags.length * 12);
  table.writeUInt32BE(tags.length, 0);
  const bodies = [];
  let at = 128 + table.length;
  tags.forEach(([signature, body], i) => {
    table.write(signature, 4 + i * 12, 'latin1');
    table.writeUInt32BE(at, 8 + i * 12);
    table.writeUInt32BE(body.length, 12 + i * 12);
    const padded = Buffer.concat([body, Buffer.alloc((4 - (body.length % 4)) % 4)]);
    bodies.push(padded);
    at += padded.length;
  });
  const header = Buffer.alloc(128);
  header.writeUInt32BE(at, 0);
  header.writeUInt32BE(0x02100000, 8);
  header.write('mntrRGB XYZ ', 12, 'latin1');
  header.write('acsp', 36, 'latin1');
  s15Fixed16(0.9642).copy(header, 68);
  s15Fixed16(1.0).copy(header, 72);
  s15Fixed16(0.8249).copy(header, 76);
  return Buffer.concat([header, table, ...bodies]);
}

// A GIF of one image: `indices` (a byte a pixel) into `palette` (256 RGB
// entries), with `transparentIndex` transparent when given. The LZW codes
// are all literals, the table cleared before it would need codes wider
// than nine bits.
export function writeGif({ width, height, palette, indices, transparentIndex }) {
  const codes = [];
  const CLEAR = 256, END = 257;
  codes.push(CLEAR);
  let sinceClear = 0;
  for (const index of indices) {
    if (sinceClear === 250) { codes.push(CLEAR); sinceClear = 0; }
    codes.push(index);
    sinceClear++;
  }
  codes.push(END);
  const packed = [];
  let bits = 0, held = 0;
  for (const code of codes) {
    held |= code << bits;
    bits += 9;
    while (bits >= 8) { packed.push(held & 0xFF); held >>>= 8; bits -= 8; }
  }
  if (bits > 0) packed.push(held & 0xFF);
  const blocks = [];
  for (let i = 0; i < packed.length; i += 255) {
    const part = packed.slice(i, i + 255);
    blocks.push(part.length, ...part);
  }
  const le16 = (v) => [v & 0xFF, v >> 8];
  const control = transparentIndex === undefined ? [] : [0x21, 0xF9, 4, 1, 0, 0, transparentIndex, 0];
  return Buffer.from([
    ...Buffer.from('GIF89a', 'latin1'), ...le16(width), ...le16(height), 0xF7, 0, 0, ...palette,
    ...control, 0x2C, 0, 0, 0, 0, ...le16(width), ...le16(height), 0, 8, ...blocks, 0, 0x3B]);
}

// Smooth colour fields with sharp-edged rings: enough colours that every
// card must choose, and edges where scaling shows. RGB (or RGBA with
// `alpha`: rings of partial cover on a transparent ground) samples.
export function ringsImage(width, height, alpha = false) {
  const channels = alpha ? 4 : 3;
  const samples = new Uint8Array(width * height * channels);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = (y * width + x) * channels;
      const d = Math.hypot(x - width * 0.4, y - height * 0.55);
      const ring = Math.floor(d / 23) % 3;
      samples[at] = (x * 255 / width + ring * 70) & 0xFF;
      samples[at + 1] = (y * 255 / height) & 0xFF;
      samples[at + 2] = ring === 1 ? 220 : (x * y) % 256;
      if (alpha) samples[at + 3] = ring === 0 ? 0 : ring === 1 ? 255 : 96 + ((x + y) & 63);
    }
  }
  return samples;
}
