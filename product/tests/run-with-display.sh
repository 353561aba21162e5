#!/usr/bin/env bash
# Runs a Windows test program under Wine with a display of its own and a prefix of its own:
#   run-with-display.sh WINE_RUN PREFIX PROGRAM [ARGS...]
# The program's windows need an X server, and what it installs and uninstalls must not meet
# other tests in the build tree's shared prefix. Everything started here is ended here: the
# X server by its process id, the prefix's Wine processes through its own wineserver.
set -euo pipefail
wine_run=$1 prefix=$2
shift 2

display=""
for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
[[ -n "$display" ]] || { echo "no free X display" >&2; exit 1; }
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
export WINEPREFIX=$prefix DISPLAY=":$display"
cleanup() {
  /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done

status=0
"$wine_run" "$@" </dev/null || status=$?
exit $status
