#!/usr/bin/env bash
# lilv's tools on the LV2 bundle from the build tree: the Turtle files against the LV2
# schemas lv2-dev ships, what lv2info lists, a file through lv2apply, and lv2bench.
#   lv2_tools.sh BUNDLE [--no-load]
# --no-load: only what reads the Turtle files (a sanitizer build's object cannot be loaded by
# the uninstrumented tools).
set -euo pipefail
bundle=$(realpath "$1")
load=true
[ "${2:-}" = --no-load ] && load=false
uri=https://www.brennwald-audio.example/plugins/orvel-comp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only this bundle: a copy installed in ~/.lv2 must not answer for it.
mkdir "$work/lv2"
ln -s "$bundle" "$work/lv2/OrvelComp.lv2"
export LV2_PATH="$work/lv2:/usr/lib/lv2"
fail() { echo "lv2_tools: $*" >&2; exit 1; }

# LV2's own vocabularies; other plug-ins' bundles in /usr/lib/lv2 are not ours to judge.
mapfile -t schemas < <(find /usr/lib/lv2 -path '*.lv2/*.ttl' | grep -E '/(atom|buf-size|core|data-access|dynmanifest|event|instance-access|log|midi|morph|options|parameters|patch|port-groups|port-props|presets|resize-port|schemas|state|time|ui|units|uri-map|urid|worker)\.lv2/')
[ ${#schemas[@]} -gt 20 ] || fail "the LV2 schemas are missing (Debian lv2-dev)"
sord_validate "${schemas[@]}" "$bundle"/*.ttl > "$work/validate" 2>&1 || { cat "$work/validate"; fail "sord_validate found errors"; }
grep -q "Found 0 errors" "$work/validate" || { cat "$work/validate"; fail "sord_validate found errors"; }

# Each plug-in: URI, parameters, channels, its key ports' symbols; the narrow class's and the
# Pro class's.
plugins=("$uri 22 2 key_l key_r" "$uri/mono 22 1 key" "$uri-pro 46 2 key_l key_r" "$uri-pro/mono 46 1 key")
for plugin in "${plugins[@]}"; do
  read -r address params channels keys <<< "$plugin"
  lv2info "$address" > "$work/info"
  controls=$(grep -c 'lv2core#ControlPort' "$work/info")
  audio=$(grep -c 'lv2core#AudioPort' "$work/info")
  inputs=$(awk '/Port [0-9]+:/{port=1} port && /InputPort/{i=1} port && /ControlPort/{c=1} /^$/{if(i&&c)n++; i=c=0} END{print n}' "$work/info")
  [ "$inputs" -eq $((params + 1)) ] || fail "$address: lv2info lists $inputs control inputs, not $params parameters and Enabled"
  [ "$controls" -eq $((params + 3)) ] || fail "$address: lv2info lists $controls control ports, not $((params + 1)) inputs and 2 outputs"
  [ "$audio" -eq $((3 * channels)) ] || fail "$address: lv2info lists $audio audio ports, not $((3 * channels))"
  for key in $keys; do grep -q "Symbol:.*$key\$" "$work/info" || fail "$address: no sidechain port $key"; done
  grep -q 'isSideChain' "$work/info" || fail "$address: the sidechain ports are not marked"
  presets=$(awk '/Presets:/{p=1; sub(/.*Presets:/, "")} p && NF {n++} p && /^$/{p=0} END{print n}' "$work/info")
  [ "$presets" -eq 18 ] || fail "$address: lv2info lists $presets presets, not 18"
done

if ! $load; then
  echo "lv2_tools: validated and listed; lv2apply and lv2bench left out"
  exit 0
fi

# A file of programme then key channels (lv2apply feeds every audio input in order).
wav() {  # wav FILE CHANNELS FRAMES: 16-bit noise at 48 kHz
  local bytes=$(($2 * $3 * 2))
  le() { printf '%08x' "$1" | sed 's/\(..\)\(..\)\(..\)\(..\)/\\x\4\\x\3\\x\2\\x\1/' | xargs -0 printf; }
  {
    printf 'RIFF'; le $((36 + bytes))
    printf 'WAVEfmt \x10\x00\x00\x00\x01\x00'; printf "\\x0$2\\x00"; printf '\x80\xbb\x00\x00'
    le $((48000 * $2 * 2)); printf "\\x0$(($2 * 2))\\x00"; printf '\x10\x00data'; le "$bytes"
    head -c "$bytes" /dev/urandom
  } > "$1"
}
frames=24000
for plugin in "${plugins[@]}"; do
  read -r address _ channels _ <<< "$plugin"
  wav "$work/in.wav" $((2 * channels)) $frames
  lv2apply -i "$work/in.wav" -o "$work/out.wav" -c threshold -40 -c ratio 6 "$address" || fail "$address: lv2apply failed"
  size=$(stat -c %s "$work/out.wav")
  [ "$size" -eq $((44 + frames * channels * 2)) ] || fail "$address: lv2apply wrote $size bytes, not $channels channels of $frames frames"
  [ "$(tail -c +45 "$work/out.wav" | tr -d '\0' | head -c 1 | wc -c)" -eq 1 ] || fail "$address: lv2apply wrote silence"

  lv2bench -b 512 -n 96000 "$address" > "$work/bench" || fail "$address: lv2bench failed"
  grep -q "$address" "$work/bench" || fail "$address: lv2bench did not run the plug-in"
done
echo "lv2_tools: both classes, stereo and mono: every parameter, Enabled and two outputs, 18 presets each;"
echo "lv2_tools: validated, listed, applied and benchmarked"
