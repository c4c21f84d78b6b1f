#!/usr/bin/env bash
# The recorder over a whole candle's life (16,300 frames): its 1280 x 960 MP4,
# side by side in one run with FFmpeg's own command line turning the
# recorder's GIF of the same life into the same size and codec; the MP4
# checked frame by frame against the exact pictures (bench/video_life.cpp);
# and the life as a 4:3 GIF.
# Targets: the MP4 no slower and no larger than FFmpeg's, every frame at
# 45 dB PSNR or more, its duration the life's to the millisecond; the 4:3 GIF
# under 3 s and 6 MB. Exit 1 if one is missed.
# Usage: bench/video.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
recorder="$build/recorder/flackershow-record"
life="$build/bench/video_life"
frames=16300
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# shellcheck source=tests/lib.sh
source "$(dirname "$0")/../tests/lib.sh" video
have ffmpeg || fail "ffmpeg is not installed (scripts/install-deps)"

# Seconds of wall time that "$@" takes.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 1e9 }'
}
megabytes() { awk -v s="$(stat -c %s "$1")" 'BEGIN { printf "%.2f", s / 1e6 }'; }
status=0
verdict() { # verdict OK-CONDITION TEXT
  if awk "BEGIN { exit !($1) }"; then echo "  $2   ok"; else echo "  $2   MISSED"; status=1; fi
}

"$recorder" --until $frames --gif "$tmp/life.gif"
ffmpeg_s=$(seconds ffmpeg -nostdin -loglevel error -y -i "$tmp/life.gif" \
  -vf scale=1280:960:flags=neighbor -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p \
  "$tmp/ffmpeg.mp4")
ours_s=$(seconds "$recorder" --until $frames --quiet --video "$tmp/life.mp4")
ffmpeg_mb=$(megabytes "$tmp/ffmpeg.mp4")
ours_mb=$(megabytes "$tmp/life.mp4")
check=$("$life" check "$tmp/life.mp4" $frames)
# The number after NAME= in the check's line.
figure() { [[ $check =~ (^|[^a-z_])$1=([0-9.]*) ]] && echo "${BASH_REMATCH[2]}"; }
psnr_min=$(figure psnr_min)
psnr_mean=$(figure psnr_mean)
duration=$(figure duration)
exact=$(figure exact)
gif_s=$(seconds "$recorder" --until $frames --quiet --aspect --gif "$tmp/aspect.gif")
gif_mb=$(megabytes "$tmp/aspect.gif")

echo "a whole candle's life ($frames frames) at 1280 x 960:"
echo "  MP4 (H.264): ${ours_s} s, ${ours_mb} MB; FFmpeg's command line from the GIF: ${ffmpeg_s} s, ${ffmpeg_mb} MB"
verdict "$ours_s <= $ffmpeg_s" "MP4 no slower than FFmpeg's command line (${ours_s} s vs ${ffmpeg_s} s)"
verdict "$ours_mb <= $ffmpeg_mb" "MP4 no larger (${ours_mb} MB vs ${ffmpeg_mb} MB)"
verdict "$psnr_min >= 45" "every frame at 45 dB PSNR or more (least ${psnr_min} dB, mean ${psnr_mean} dB)"
verdict "($duration - $exact) ^ 2 <= 0.001 ^ 2" "lasts the life's ${exact} s within 1 ms (${duration} s)"
verdict "$gif_s < 3 && $gif_mb < 6" "4:3 GIF under 3 s and 6 MB (${gif_s} s, ${gif_mb} MB)"
exit $status
