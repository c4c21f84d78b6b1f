#!/usr/bin/env bash
# Times the recorder over a whole candle's life (16,300 frames), without
# pictures and with a GIF of every frame; prints the medians of five runs.
# Usage: bench/record.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
recorder="$build/recorder/flackershow-record"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median_seconds() {
  local times=()
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 3p | awk '{ printf "%.3f", $1 / 1e6 }'
}

frames=16300
plain=$(median_seconds "$recorder" --until $frames)
gif=$(median_seconds "$recorder" --until $frames --gif "$tmp/life.gif")
size=$(stat -c %s "$tmp/life.gif")
echo "recorder, a whole candle's life ($frames frames), median of 5:"
echo "  without pictures: ${plain} s   (target under 0.3 s)"
echo "  with a GIF of every frame: ${gif} s, $(awk -v s="$size" 'BEGIN { printf "%.2f", s / 1048576 }') MB   (targets under 3 s, under 2 MB)"
