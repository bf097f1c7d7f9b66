#!/bin/bash
# Peak memory of `picexe make` on the inputs that test its 512 MB bound:
# pictures whose loaders hold them whole, at sizes on both sides of the
# bound, a batch of them with -j4, a stream past its 256 MB, and `show` on a
# sparse 1 GB file. Each line: the exit status, the peak resident memory
# (GNU time) and the last line picexe wrote.
#
#   bench/memory/run_memory.sh [PICEXE]     (default build/picexe)
#
# Needs libvips' command-line tools (vips) to make the inputs, and GNU time.
set -euo pipefail
picexe=$(realpath "${1:-build/picexe}")
work=$(mktemp -d /tmp/picexe-memory-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Flat pictures: small files, large decodes.
vips black flat16k.v 16384 16384 --bands 3
vips copy flat16k.v progressive-16384.jpg[interlace,subsample-mode=off]
vips crop flat16k.v flat16000.v 0 0 16000 16000 && vips copy flat16000.v gif-16000.gif
vips crop flat16k.v flat8k.v 0 0 8192 8192 && vips copy flat8k.v avif-8192.avif[effort=0]
vips crop flat16k.v flat8000.v 0 0 8000 8000
vips copy flat8000.v progressive-8000.jpg[interlace,subsample-mode=off]
vips copy flat8000.v gif-8000.gif
vips crop flat16k.v flat5000.v 0 0 5000 5000 && vips magicksave flat5000.v bmp-5000.bmp --format BMP3
vips crop flat16k.v flat3200.v 0 0 3200 2400 && vips copy flat3200.v photo-3200.jpg
rm -f ./*.v
for i in 1 2 3 4; do ln -s progressive-8000.jpg batch$i.jpg; done
truncate -s 1G sparse.EXE

measure() {
  local label=$1 status=0
  shift
  /usr/bin/time -f %M -o peak.txt "$@" >/dev/null 2>err.txt || status=$?
  printf '%-36s exit %-3s peak %5d MB  %s\n' "$label" "$status" $(($(tail -1 peak.txt) / 1024)) \
    "$(grep -v 'reading the picture' err.txt | tail -1 | cut -c1-100)"
}
measure "3200x2400 JPEG" "$picexe" make photo-3200.jpg -o out.exe --target svga
measure "8000x8000 progressive JPEG" "$picexe" make progressive-8000.jpg -o out.exe --target svga
measure "16384x16384 progressive JPEG" "$picexe" make progressive-16384.jpg -o out.exe --target svga
measure "8000x8000 GIF" "$picexe" make gif-8000.gif -o out.exe --target svga
measure "16000x16000 GIF" "$picexe" make gif-16000.gif -o out.exe --target svga
measure "8192x8192 AVIF" "$picexe" make avif-8192.avif -o out.exe --target svga
measure "5000x5000 BMP" "$picexe" make bmp-5000.bmp -o out.exe --target svga
measure "4 x 8000x8000 progressive, -j4" "$picexe" make batch1.jpg batch2.jpg batch3.jpg batch4.jpg -d batch \
  -j4 -q --target svga
measure "600 MB on standard input" bash -c \
  "head -c 629145600 /dev/zero | (printf '\\x89PNG\\r\\n\\x1a\\n'; cat) | \"\$1\" make - -o out.exe" _ "$picexe"
measure "show on a sparse 1 GB .EXE" "$picexe" show sparse.EXE
