// What kind of file the user gave: a self-executing picture (a DOS program),
// or an image in one of the formats browsers decode, with its size read from
// its header so that an image too large is refused before it is decoded, and
// a check that the file is whole, so that a file cut short is named as such
// rather than shown with a grey bottom.
'use strict';

const MAX_SOURCE_PIXELS = 64 * 1000 * 1000;
const MAX_SOURCE_SIDE = 32767;

function u16be(b, at) { return (b[at] << 8) | b[at + 1]; }
function u32be(b, at) { return ((b[at] << 24) >>> 0) + (b[at + 1] << 16) + (b[at + 2] << 8) + b[at + 3]; }
function u16le(b, at) { return b[at] | (b[at + 1] << 8); }
function u24le(b, at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16); }
function u32le(b, at) { return (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0; }

function startsWith(b, bytes, at = 0) {
  if (b.length < at + bytes.length) return false;
  for (let i = 0; i < bytes.length; i++) if (b[at + i] !== bytes[i]) return false;
  return true;
}

// PNG: the IHDR for the size; whole when the chunks run on to IEND.
function readPng(b) {
  const result = { format: 'PNG', width: 0, height: 0, whole: false };
  if (b.length >= 24 && startsWith(b, [0x49, 0x48, 0x44, 0x52], 12)) {
    result.width = u32be(b, 16);
    result.height = u32be(b, 20);
  }
  let at = 8;
  while (at + 8 <= b.length) {
    const length = u32be(b, at);
    const type = String.fromCharCode(b[at + 4], b[at + 5], b[at + 6], b[at + 7]);
    const end = at + 12 + length;
    if (end > b.length) break;
    if (type === 'IEND') { result.whole = true; break; }
    at = end;
  }
  return result;
}

// JPEG: the first start-of-frame marker for the size; whole when the file
// ends in the end-of-image marker (some writers add a byte or two after it).
function readJpeg(b) {
  const result = { format: 'JPEG', width: 0, height: 0, whole: false };
  let at = 2;
  while (at + 4 <= b.length) {
    if (b[at] !== 0xFF) { at++; continue; }
    const marker = b[at + 1];
    if (marker === 0xFF) { at++; continue; }
    if (marker === 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker === 0x01) { at += 2; continue; }
    if (marker === 0xD9) break;
    const length = u16be(b, at + 2);
    const isFrame = marker >= 0xC0 && marker <= 0xCF && marker !== 0xC4 && marker !== 0xC8 && marker !== 0xCC;
    if (isFrame && at + 9 <= b.length) {
      result.height = u16be(b, at + 5);
      result.width = u16be(b, at + 7);
      break;
    }
    at += 2 + length;
  }
  for (let end = b.length - 1; end >= Math.max(1, b.length - 16); end--) {
    if (b[end - 1] === 0xFF && b[end] === 0xD9) { result.whole = true; break; }
  }
  return result;
}

// GIF: the logical screen for the size; whole when it ends in the trailer.
function readGif(b) {
  return {
    format: 'GIF',
    width: b.length >= 10 ? u16le(b, 6) : 0,
    height: b.length >= 10 ? u16le(b, 8) : 0,
    whole: b.length > 13 && b[b.length - 1] === 0x3B,
  };
}

// WebP: the RIFF size says how long the file is; the size is in the VP8,
// VP8L or VP8X chunk.
function readWebp(b) {
  const result = { format: 'WebP', width: 0, height: 0, whole: b.length >= 12 && u32le(b, 4) + 8 <= b.length };
  const chunk = String.fromCharCode(...b.subarray(12, 16));
  if (chunk === 'VP8X' && b.length >= 30) {
    result.width = u24le(b, 24) + 1;
    result.height = u24le(b, 27) + 1;
  } else if (chunk === 'VP8L' && b.length >= 25) {
    const bits = u32le(b, 21);
    result.width = (bits & 0x3FFF) + 1;
    result.height = ((bits >>> 14) & 0x3FFF) + 1;
  } else if (chunk === 'VP8 ' && b.length >= 30) {
    result.width = u16le(b, 26) & 0x3FFF;
    result.height = u16le(b, 28) & 0x3FFF;
  }
  return result;
}

// { kind: 'picture' } for a DOS program, { kind: 'image', format, width,
// height, whole } for an image we know, { kind: 'unknown' } otherwise.
// `head` holds the whole file.
function sniffFile(b) {
  if (startsWith(b, [0x4D, 0x5A]) || startsWith(b, [0x5A, 0x4D])) return { kind: 'picture' };
  let image = null;
  if (startsWith(b, [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A])) image = readPng(b);
  else if (startsWith(b, [0xFF, 0xD8, 0xFF])) image = readJpeg(b);
  else if (startsWith(b, [0x47, 0x49, 0x46, 0x38])) image = readGif(b);
  else if (startsWith(b, [0x52, 0x49, 0x46, 0x46]) && startsWith(b, [0x57, 0x45, 0x42, 0x50], 8)) image = readWebp(b);
  if (!image) return { kind: 'unknown' };
  image.kind = 'image';
  return image;
}

// Empty when the browser may decode the image; otherwise why not.
function imageProblem(image) {
  if (!image.whole) return `This ${image.format} file is cut short: its end is missing.`;
  if (image.width > MAX_SOURCE_SIDE || image.height > MAX_SOURCE_SIDE ||
      image.width * image.height > MAX_SOURCE_PIXELS) {
    return `This image is too large: ${image.width} x ${image.height} pixels. The page takes images of up to ` +
      `${MAX_SOURCE_SIDE} pixels a side and ${(MAX_SOURCE_PIXELS / 1e6).toFixed(0)} million pixels in all; ` +
      'make it smaller first.';
  }
  return '';
}

if (typeof module !== 'undefined') module.exports = { sniffFile, imageProblem };
