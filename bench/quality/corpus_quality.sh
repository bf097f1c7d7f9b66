#!/bin/bash
# `picexe make --target svga` (256 colours) and `--target vga16` (16) on a
# corpus of real photographs (corpus.txt), each set against pngquant with
# the same number of colours, plain and with --posterize 2, run here on one
# thread (OMP_NUM_THREADS=1).
#
#   bench/quality/install-packages                 (once: pngquant, the corpus)
#   bench/quality/corpus_quality.sh [PICEXE]       (default: build/picexe)
#
# Each photograph is first scaled to fit 640 x 480 (vipsthumbnail), its
# colours converted to sRGB and its profile dropped, and that PNG is the
# input of both tools, so that both work on the same pixels and picexe
# takes it as it is (the run stops when picexe's own PSNR of the picture
# differs from the one measured here). Three figures for each picture, all of it as the
# card shows it (every component through the 6-bit DAC) against that PNG:
#   PSNR     plain PSNR over red, green and blue;
#   blurred  PSNR after a Gaussian blur of sigma 1 pixel of both pictures:
#            roughly what the eye sees from a normal distance, where a
#            dither's neighbouring pixels mix. Plain PSNR favours a weak
#            dither; this one does not.
#   ms       the processor time (user and system, all threads) of one run,
#            reading the PNG and writing the output, the least of RUNS runs
#            (default 5). Processor time rather than wall time, and the
#            least rather than the mean: on a machine that others share,
#            wall time and the slower runs measure their load as much as the
#            tools.
# picexe's picture is centred on its 640 x 480 screen; only the picture's
# own pixels are measured.
#
# Exit status 0 when on every photograph and both targets picexe's PSNR is
# at least that of both pngquant runs, and its time at most that of the
# faster one; 1 when not (the row says WORSE or SLOWER); 2 when something
# is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
picexe=${1:-$here/../../build/picexe}
runs=${RUNS:-5}
[ -x "$picexe" ] || { echo "no picexe at $picexe (give its path)" >&2; exit 2; }
for tool in pngquant vipsthumbnail; do
    command -v "$tool" >/dev/null || { echo "no $tool: run bench/quality/install-packages" >&2; exit 2; }
done
photos=()
while read -r package path; do
    case "$package" in ''|'#'*) continue ;; esac
    [ -r "$path" ] || { echo "no $path ($package): run bench/quality/install-packages" >&2; exit 2; }
    photos+=("$path")
done < "$here/corpus.txt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -I "$here/../.." -o "$work/quality_tool" "$here/quality_tool.cpp" -lpng -limagequant
export OMP_NUM_THREADS=1

# The least processor time (user and system) in milliseconds of `runs`
# runs of a command.
time_ms() {
    local TIMEFORMAT='%3U %3S' times all=""
    for _ in $(seq "$runs"); do
        times=$( { time ("$@" >/dev/null 2>&1); } 2>&1 )
        all="$all $times"
    done
    awk -v t="$all" 'BEGIN { n = split(t, a, " "); least = -1
        for (i = 1; i < n; i += 2) { ms = (a[i] + a[i + 1]) * 1000; if (least < 0 || ms < least) least = ms }
        printf "%d\n", least }'
}

# make TARGET: picexe's picture of $work/src.png into $work/p.exe; prints
# the picture's left and top on the screen and picexe's own PSNR.
make_ours() {
    rm -f "$work/p.exe"
    "$picexe" make "$work/src.png" -o "$work/p.exe" --target "$1" --json |
        sed -n 's/.*"picture":{"left":\([0-9]*\),"top":\([0-9]*\).*"psnr":\([0-9.]*\).*/\1 \2 \3/p'
}

less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

status=0
sum_file=$work/sums
: > "$sum_file"
printf '%-24s %-6s | %-22s | %-22s | %-22s |\n' photo target "picexe PSNR blur ms" \
    "pngquant -p2 PSNR blur ms" "pngquant PSNR blur ms"
for photo in "${photos[@]}"; do
    name=$(basename "${photo%.*}")
    vipsthumbnail "$photo" --size 640x480 --export-profile srgb -o "$work/src.png[strip]"
    for target in svga vga16; do
        colours=$([ "$target" = svga ] && echo 256 || echo 16)
        read -r left top own < <(make_ours "$target")
        "$picexe" extract "$work/p.exe" -o "$work/p.png"
        read -r ours ours_blur _ < <("$work/quality_tool" seen "$work/src.png" "$work/p.png" "$left" "$top")
        if awk -v a="$own" -v b="$ours" 'BEGIN { exit !(a - b > 0.011 || b - a > 0.011) }'; then
            echo "$name: picexe measured $own dB, here $ours dB: not the same input" >&2
            exit 2
        fi
        ours_ms=$(time_ms make_ours "$target")
        "$(command -v pngquant)" --force --posterize 2 --output "$work/q6.png" "$colours" "$work/src.png"
        read -r q6 q6_blur _ < <("$work/quality_tool" seen "$work/src.png" "$work/q6.png")
        q6_ms=$(time_ms pngquant --force --posterize 2 --output "$work/q6.png" "$colours" "$work/src.png")
        pngquant --force --output "$work/q8.png" "$colours" "$work/src.png"
        read -r q8 q8_blur _ < <("$work/quality_tool" seen "$work/src.png" "$work/q8.png")
        q8_ms=$(time_ms pngquant --force --output "$work/q8.png" "$colours" "$work/src.png")
        verdict=""
        if less "$ours" "$q6" || less "$ours" "$q8"; then verdict=WORSE; status=1; fi
        fastest=$(( q6_ms < q8_ms ? q6_ms : q8_ms ))
        if [ "$ours_ms" -gt "$fastest" ]; then verdict="$verdict SLOWER"; status=1; fi
        printf '%-24s %-6s | %6s %6s %6s ms | %6s %6s %6s ms | %6s %6s %6s ms | %s\n' "$name" "$target" \
            "$ours" "$ours_blur" "$ours_ms" "$q6" "$q6_blur" "$q6_ms" "$q8" "$q8_blur" "$q8_ms" "$verdict"
        echo "$target $ours $ours_blur $ours_ms $q6 $q6_blur $q6_ms $q8 $q8_blur $q8_ms" >> "$sum_file"
    done
done
# The mean of each column, and picexe's least margin over the better
# pngquant run, in plain PSNR.
awk '{ n[$1]++; for (i = 2; i <= 10; i++) s[$1, i] += $i
       m = $2 - ($5 > $8 ? $5 : $8); if (!($1 in least) || m < least[$1]) least[$1] = m }
     END { for (t in n) printf "%-24s %-6s | %6.2f %6.2f %6.0f ms | %6.2f %6.2f %6.0f ms | %6.2f %6.2f %6.0f ms | least margin %+.2f dB\n",
               "mean", t, s[t,2]/n[t], s[t,3]/n[t], s[t,4]/n[t], s[t,5]/n[t], s[t,6]/n[t], s[t,7]/n[t],
               s[t,8]/n[t], s[t,9]/n[t], s[t,10]/n[t], least[t] }' "$sum_file" | sort -k2
exit $status
