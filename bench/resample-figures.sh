#!/usr/bin/env bash
# `tokinoe-cli resample` of 4000x3000 pictures to 1920x1080, whole process
# against whole process:
#  - two JPEGs (a smooth and a noisy photo-like picture) against libjpeg-
#    turbo's `djpeg` decoding the same file to /dev/null, and against
#    libvips' `vips resize` to the same size where it is installed;
#  - a 24-bit BMP against the per-pixel form of the algorithm
#    (bench/resample_reference, the tests' reference in a program).
# Each command runs RUNS times (default 9), the commands taking turns; the
# best and the median time of each are given, and the ratios of both. Results are written
# to a tmpfs folder, so that a file system's writeback does not count.
# The load average before and after is printed: on a busy machine the
# figures mean little.
#
# usage: bench/resample-figures.sh [BUILD_DIR] [CLI]
#   BUILD_DIR is a Release build (default: build) holding tokinoe-cli and
#   bench/resample_reference; CLI is another tokinoe-cli to measure in its
#   place (an older build, say).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-9}
build=$(realpath "${1:-build}")
cli=$(realpath "${2:-$build/bin/tokinoe-cli}")
reference=$build/bench/resample_reference
for tool in convert djpeg; do
  command -v "$tool" >/dev/null || { echo "resample-figures: $tool is not installed" >&2; exit 1; }
done
for file in "$cli" "$reference"; do
  [[ -x $file ]] || { echo "resample-figures: $file is missing" >&2; exit 1; }
done
vips=$(command -v vips || true)

work=$(mktemp -d)
out=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$out"' EXIT

echo "resample-figures: making the pictures..."
convert -size 4000x3000 gradient:'#2b6cc4'-'#f4a259' \
  \( -size 4000x3000 radial-gradient:'#ffffff'-'#303030' \) -compose softlight -composite \
  -quality 90 "$work/smooth.jpg"
convert -size 4000x3000 gradient:'#2b6cc4'-'#f4a259' -attenuate 0.4 +noise Gaussian \
  -quality 90 "$work/noisy.jpg"
convert "$work/noisy.jpg" -type TrueColor BMP3:"$work/noisy.bmp"

# best COMMAND...: runs each command (one per argument, a shell string) RUNS
# times in turn and prints the best time of each in milliseconds, then the
# median of each (on a machine whose speed wanders, the two disagree).
best() {
  local -a times=()
  local i run start end ms
  for ((i = 0; i < $#; i++)); do times+=(""); done
  for ((run = 0; run < runs; run++)); do
    i=0
    for command in "$@"; do
      start=$EPOCHREALTIME
      eval "$command" >/dev/null 2>&1 || { echo "resample-figures: failed: $command" >&2; exit 1; }
      end=$EPOCHREALTIME
      ms=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) * 1000 }')
      times[i]+="$ms "
      i=$((i + 1))
    done
  done
  local -a bests=() medians=()
  for ((i = 0; i < $#; i++)); do
    bests+=("$(tr ' ' '\n' <<<"${times[i]}" | grep . | sort -n | head -1)")
    medians+=("$(tr ' ' '\n' <<<"${times[i]}" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')")
  done
  echo "${bests[@]} ${medians[@]}"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "resample-figures: $runs runs each, $(nproc) processors; load before:$(uptime | sed 's/.*load average://')"
declare -A results
for picture in smooth noisy; do
  jpg=$work/$picture.jpg
  commands=("$cli resample $jpg 1920x1080 $out/ours.bmp" "djpeg -outfile /dev/null $jpg")
  [[ -n $vips ]] && commands+=("$vips resize $jpg $out/vips.v 0.48 --vscale 0.36")
  results[$picture]=$(best "${commands[@]}")
done
read -r bmp_ours bmp_reference bmp_ours_median bmp_reference_median <<<"$(best \
  "$cli resample $work/noisy.bmp 1920x1080 $out/ours.bmp" \
  "$reference $work/noisy.bmp 1920x1080 $out/reference.bmp")"
read -r start_ours start_djpeg start_ours_median start_djpeg_median <<<"$(best "$cli --help" "djpeg -version")"
load_after=$(uptime | sed 's/.*load average://')
cmp -s "$out/ours.bmp" "$out/reference.bmp" || { echo "resample-figures: the BMP results differ" >&2; exit 1; }

echo
echo "4000x3000 -> 1920x1080 in ms, best and median of $runs; $cli"
for picture in smooth noisy; do
  if [[ -n $vips ]]; then
    read -r ours decode vips_ms ours_m decode_m vips_m <<<"${results[$picture]}"
  else
    read -r ours decode ours_m decode_m <<<"${results[$picture]}"
  fi
  printf '  %-6s JPEG: tokinoe-cli %6.1f / %6.1f   djpeg %6.1f / %6.1f   ratio %s / %s (target <= 1.15)\n' \
    "$picture" "$ours" "$ours_m" "$decode" "$decode_m" "$(ratio "$ours" "$decode")" "$(ratio "$ours_m" "$decode_m")"
  if [[ -n $vips ]]; then
    printf '               vips resize %6.1f / %6.1f   vips / tokinoe-cli %s / %s (target >= 1.3)\n' \
      "$vips_ms" "$vips_m" "$(ratio "$vips_ms" "$ours")" "$(ratio "$vips_m" "$ours_m")"
  fi
done
printf '  24-bit BMP:  tokinoe-cli %6.1f / %6.1f   per-pixel form %6.1f / %6.1f   speed-up %s / %s (target >= 5)\n' \
  "$bmp_ours" "$bmp_ours_median" "$bmp_reference" "$bmp_reference_median" \
  "$(ratio "$bmp_reference" "$bmp_ours")" "$(ratio "$bmp_reference_median" "$bmp_ours_median")"
printf '  start-up alone: tokinoe-cli --help %4.1f / %4.1f   djpeg -version %4.1f / %4.1f\n' \
  "$start_ours" "$start_ours_median" "$start_djpeg" "$start_djpeg_median"
[[ -n $vips ]] || echo "  (vips is not installed: Debian libvips-tools)"
echo "  load average after:$load_after"
