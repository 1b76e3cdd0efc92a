#!/usr/bin/env bash
# Instructions per stereo frame of each engine benchmark row, per-sample path, block path (with
# AVX2 encodings where the processor has them) and block path in baseline instructions, counted
# by callgrind: the figure that stays put while other work shares the machine.
# Usage: bench/instructions.sh [BUILD_DIR] [SECONDS] [SETTING...] (default build, 2 s, every row).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-2}
shift $(($# > 2 ? 2 : $#))
tool="$build/bench/orvel_frame_cost"
[ -x "$tool" ] || { echo "instructions: $tool not built (./scripts/build)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "instructions: valgrind not installed" >&2; exit 1; }
settings=("$@")
[ ${#settings[@]} -gt 0 ] || settings=(Defaults VcaNoColorNoAnalog VcaNoColorNoAutoGain VcaFullColor4xAnalog DefaultsSilence MidSideExternal24)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count() {  # SETTING PATH: instructions per frame
  local out="$work/cg.out" frames
  frames=$(valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='*Measured*' \
    "$tool" "$1" "$2" "$seconds" 2>/dev/null)
  awk -v f="$frames" '/^summary:/ { printf "%.0f", $2 / f }' "$out"
}
printf "%-22s %12s %12s %7s %12s %7s\n" setting per-sample block ratio baseline ratio
for s in "${settings[@]}"; do
  name=$s suffix=
  if [ "$s" = DefaultsSilence ]; then name=Defaults suffix=-silence; fi
  a=$(count "$name" "sample$suffix")
  b=$(count "$name" "block$suffix")
  c=$(count "$name" "baseline$suffix")
  awk -v s="$s" -v a="$a" -v b="$b" -v c="$c" \
    'BEGIN { printf "%-22s %12d %12d %7.2f %12d %7.2f\n", s, a, b, b / a, c, c / a }'
done
