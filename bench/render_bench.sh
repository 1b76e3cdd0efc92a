#!/usr/bin/env bash
# Times `orvel render` with the defaults on a 10-minute stereo 48 kHz file: the
# demo loop repeated. Prints the tool's own split (read, plug-in, write) and the
# real-time factor; then, in the same run, our defaults beside Debian's
# ZamCompX2 VST 3 (zam-plugins) through the same host on a 120 s file, and the
# ratio of the wall times. Usage: bench/render_bench.sh [BUILD_DIR] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
orvel="$build/tools/orvel"
[ -x "$orvel" ] || { echo "render_bench: $orvel not built (./scripts/build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$orvel" demo "$work/demo" --quiet

# 600 s of PCM frames: the 32-second loop back to back, cut at ten minutes.
repeat() {  # SECONDS OUT
  python3 - "$work/demo/loop.wav" "$2" "$1" <<'PY'
import sys, wave
with wave.open(sys.argv[1]) as src:
    params, frames = src.getparams(), src.readframes(src.getnframes())
want = int(sys.argv[3]) * params.framerate * params.nchannels * params.sampwidth
data = (frames * (want // len(frames) + 1))[:want]
with wave.open(sys.argv[2], "wb") as dst:
    dst.setparams(params)
    dst.writeframes(data)
PY
}
repeat 600 "$work/long.wav"
repeat 120 "$work/two-minutes.wav"

run() {
  local start end
  start=$(date +%s.%N)
  "$orvel" render "$work/long.wav" "$work/out.wav" --overwrite --timing "$@"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "  wall        %.3f s\n", b - a }'
}
echo "== 10 min, 48 kHz stereo, 24-bit PCM in and out, defaults"
run
echo "== the same with 32-bit float output"
run --format float | grep -E "timing|speed|wall"
echo "== the same with 64-bit processing"
run --double | grep -E "timing|speed|wall"

peer=/usr/lib/vst3/ZamCompX2.vst3
if [ ! -d "$peer" ]; then
  echo "== $peer not installed (apt install zam-plugins): no comparison"
  exit 0
fi
wall() {  # prints the wall time in seconds of one render of the 120 s file
  local start end
  start=$(date +%s.%N)
  # The peer asserts on every block that the host offers no output parameter
  # changes; it processes all the same, and its complaint goes to /dev/null.
  "$orvel" render "$work/two-minutes.wav" "$work/peer.wav" --overwrite --quiet "$@" 2>/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
echo "== 120 s, 48 kHz stereo, 24-bit PCM: our defaults beside ZamCompX2, best of 3 each, interleaved"
ours=999 theirs=999
for _ in 1 2 3; do
  t=$(wall); ours=$(awk -v a="$ours" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
  t=$(wall --plugin "$peer"); theirs=$(awk -v a="$theirs" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
done
awk -v a="$ours" -v b="$theirs" 'BEGIN {
  printf "  Orvel-comp  %.3f s (%.0fx real time)\n  ZamCompX2   %.3f s (%.0fx real time)\n  ratio       %.2f (ours / theirs)\n",
         a, 120 / a, b, 120 / b, a / b }'
