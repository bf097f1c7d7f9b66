#!/bin/bash
# Picture quality of `picexe make` against pngquant, the reference tool, at
# the same number of colours: PSNR of --bits 8 (256 colours) and --bits 4
# (16 colours) against the source, as a VGA shows each (every component
# through the 6-bit DAC), and the time per 640 x 480 picture.
#
#   bench/quality/run_quality.sh [PICEXE]      (default: build/picexe)
#
# The source picture is made here (test_photo.h). pngquant is the installed
# one (bench/quality/install-packages installs it). It runs on one thread
# (OMP_NUM_THREADS=1), as picexe's quantiser does. Each picexe row is set
# against pngquant with the same dithering, twice: with --posterize 2,
# which gives colours of the 6-bit precision the VGA DAC shows (the
# like-for-like reference, and the one the verdict uses), and plain, with
# 8-bit palette components that the DAC rounds. corpus_quality.sh beside
# this script does the same on real photographs.
#
# The maker's own settings (libimagequant's speed, its posterization, its
# dither level, the refinement by hand) are measured by the maker_bench
# program beside this script (bench/maker_bench.cpp).
#
# Then EGA pictures (--ega: 16 and 4 of the EGA's 64 colours) of two
# 640 x 350 pictures, the test photograph and the built-in landscape
# (`picexe sample`), each dither, three figures each: PSNR as the card
# shows it; after a Gaussian blur of sigma 1 pixel of both pictures; and
# after that blur of their light (how the dithered picture looks from a
# normal distance, where the eye mixes neighbouring pixels' light). The
# reference (quality_tool ega-reference) is libimagequant choosing the
# colours freely at its best speed but for black (which the maker keeps for
# the screen around these pictures), each snapped to the nearest EGA colour,
# and its own remapping onto them, with its full dithering or none.
#
# Exit status 0 when picexe is at least as good and at least as fast as the
# like-for-like reference in every VGA row, and in every EGA row at least as
# good on the measure that row is for (with a dither: blurred as light;
# without one: as shown), 1 when not, 2 when something is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
picexe=${1:-$here/../../build/picexe}
runs=${RUNS:-10}
[ -x "$picexe" ] || { echo "no picexe at $picexe (give its path)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -O2 -std=c++20 -I "$here/../.." -o "$work/quality_tool" "$here/quality_tool.cpp" -lpng -limagequant
"$work/quality_tool" picture "$work/source.png" 640 480

pngquant=$(command -v pngquant) || { echo "no pngquant: run bench/quality/install-packages" >&2; exit 2; }
export OMP_NUM_THREADS=1

now() { date +%s%N; }

# Mean wall time in milliseconds of `runs` runs of a command.
time_ms() {
    local start end
    start=$(now)
    for _ in $(seq "$runs"); do "$@" >/dev/null 2>&1; done
    end=$(now)
    echo $(( (end - start) / runs / 1000000 ))
}

psnr() { "$work/quality_tool" psnr "$work/source.png" "$1"; }

status=0
printf '%-7s %-8s | %-20s | %-22s | %-18s\n' colours dither "picexe PSNR  time" "pngquant 6-bit  time" "pngquant 8-bit"
for bits in 8 4; do
    colours=$((1 << bits))
    for dither in fs none; do
        nofs=""
        [ "$dither" = none ] && nofs="--nofs"
        ours_ms=$(time_ms "$picexe" make "$work/source.png" -o "$work/p.exe" --bits "$bits" --dither "$dither")
        "$picexe" make "$work/source.png" -o "$work/p.exe" --bits "$bits" --dither "$dither" >/dev/null
        "$picexe" extract "$work/p.exe" -o "$work/p.png"
        ours=$(psnr "$work/p.png")
        ref_ms=$(time_ms "$pngquant" --force --posterize 2 $nofs --output "$work/q6.png" "$colours" "$work/source.png")
        "$pngquant" --force --posterize 2 $nofs --output "$work/q6.png" "$colours" "$work/source.png"
        ref=$(psnr "$work/q6.png")
        "$pngquant" --force $nofs --output "$work/q8.png" "$colours" "$work/source.png"
        plain=$(psnr "$work/q8.png")
        verdict=ok
        if awk -v a="$ours" -v b="$ref" 'BEGIN { exit !(a < b) }'; then verdict=WORSE; status=1; fi
        if [ "$ours_ms" -gt "$ref_ms" ]; then verdict="$verdict SLOWER"; status=1; fi
        printf '%-7s %-8s | %6s dB %6s ms | %6s dB %6s ms    | %6s dB   %s\n' \
            "$colours" "$dither" "$ours" "$ours_ms" "$ref" "$ref_ms" "$plain" "$verdict"
    done
done

# EGA colours.
"$work/quality_tool" picture "$work/photo350.png" 640 350
"$picexe" sample -o "$work/landscape350.png" --width 640 --height 350
seen() { "$work/quality_tool" seen "$1" "$2"; }
echo
printf '%-9s %-7s %-8s | %-32s | %-32s\n' picture colours dither "picexe shown blurred light  time" \
    "reference shown blurred light  time"
for picture in photo350 landscape350; do
    for colours in 16 4; do
        bits=$([ "$colours" = 16 ] && echo 4 || echo 2)
        for dither in fs ordered none; do
            src=$work/$picture.png
            ours_ms=$(time_ms "$picexe" make "$src" -o "$work/e.exe" --bits "$bits" --ega --dither "$dither")
            "$picexe" make "$src" -o "$work/e.exe" --bits "$bits" --ega --dither "$dither" >/dev/null
            "$picexe" extract "$work/e.exe" -o "$work/e.png"
            read -r shown blur light < <(seen "$src" "$work/e.png")
            ref_text="(no ordered dither)"
            verdict=""
            if [ "$dither" != ordered ]; then
                ref_ms=$(time_ms "$work/quality_tool" ega-reference "$src" "$work/r.png" "$colours" "$dither")
                "$work/quality_tool" ega-reference "$src" "$work/r.png" "$colours" "$dither"
                read -r rshown rblur rlight < <(seen "$src" "$work/r.png")
                ref_text=$(printf '%6s %6s %6s dB %5s ms' "$rshown" "$rblur" "$rlight" "$ref_ms")
                mine=$light theirs=$rlight
                [ "$dither" = none ] && mine=$shown theirs=$rshown
                verdict=ok
                if awk -v a="$mine" -v b="$theirs" 'BEGIN { exit !(a < b) }'; then verdict=WORSE; status=1; fi
            fi
            printf '%-9s %-7s %-8s | %6s %6s %6s dB %5s ms | %-32s %s\n' "${picture%350}" "$colours" "$dither" \
                "$shown" "$blur" "$light" "$ours_ms" "$ref_text" "$verdict"
        done
    done
done
exit $status
