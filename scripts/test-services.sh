#!/usr/bin/env bash
# Starts what the tests talk to, when it is not running yet: an X server (Xvfb) for
# capture and windows, and a PulseAudio daemon with a null sink for audio in and out.
# Prints the environment lines to export.
set -euo pipefail

display="${VELLOMARK_TEST_DISPLAY:-:97}"
if ! xdpyinfo -display "$display" >/dev/null 2>&1 && [[ ! -S /tmp/.X11-unix/X${display#:} ]]; then
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp +extension Composite +extension DAMAGE \
        +extension XFIXES +extension XInputExtension +extension RANDR +extension XTEST \
        >/tmp/vellomark-xvfb.log 2>&1 &
    for _ in $(seq 50); do [[ -S /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
fi
echo "export DISPLAY=$display"

runtime="${XDG_RUNTIME_DIR:-/tmp/vellomark-runtime}"
mkdir -p "$runtime" && chmod 700 "$runtime"
if ! XDG_RUNTIME_DIR="$runtime" pactl info >/dev/null 2>&1; then
    XDG_RUNTIME_DIR="$runtime" pulseaudio --daemonize=yes --exit-idle-time=-1 --system=false \
        --disallow-exit -n --load="module-native-protocol-unix" \
        --load="module-null-sink sink_name=vellomark_null" \
        --load="module-always-sink" >/tmp/vellomark-pulse.log 2>&1 || true
    for _ in $(seq 50); do XDG_RUNTIME_DIR="$runtime" pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi
echo "export XDG_RUNTIME_DIR=$runtime"
