#!/usr/bin/env bash
# Times `orvel render` with the defaults on a 10-minute stereo 48 kHz file: the
# demo loop repeated. Prints the tool's own split (read, plug-in, write) and the
# real-time factor. Usage: bench/render_bench.sh [BUILD_DIR] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
orvel="$build/tools/orvel"
[ -x "$orvel" ] || { echo "render_bench: $orvel not built (./scripts/build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$orvel" demo "$work/demo" --quiet

# 600 s of PCM frames: the 32-second loop back to back, cut at ten minutes.
python3 - "$work/demo/loop.wav" "$work/long.wav" <<'PY'
import sys, wave
with wave.open(sys.argv[1]) as src:
    params, frames = src.getparams(), src.readframes(src.getnframes())
want = 600 * params.framerate * params.nchannels * params.sampwidth
data = (frames * (want // len(frames) + 1))[:want]
with wave.open(sys.argv[2], "wb") as dst:
    dst.setparams(params)
    dst.writeframes(data)
PY

run() {
  local start end
  start=$(date +%s.%N)
  "$orvel" render "$work/long.wav" "$work/out.wav" --timing "$@"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "  wall        %.3f s\n", b - a }'
}
echo "== 10 min, 48 kHz stereo, 24-bit PCM in and out, defaults"
run
echo "== the same with 32-bit float output"
run --format float | grep -E "timing|speed|wall"
echo "== the same with 64-bit processing"
run --double | grep -E "timing|speed|wall"
