#!/bin/sh
# The plug-in core and the plug-in compile without any format's header: every header the
# given sources and headers pull in is listed by the preprocessor, and none may come from a face's or a
# format's folder.   usage: core_knows_no_format.sh CXX ROOT SOURCE...
set -eu
cxx=$1 root=$2
shift 2
status=0
for source in "$@"; do
  if ! headers=$("$cxx" -x c++ -std=c++20 -E -H -o /dev/null -I"$root" "$source" 2>&1); then
    echo "$headers"
    exit 1
  fi
  if found=$(echo "$headers" | grep -E '^\.+ .*/(vst3|vst3_face|lv2|clap|clap_face)/'); then
    echo "$source includes a format's header:"
    echo "$found"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$# sources of the core and the plug-in: no format's header"
exit $status
