#!/usr/bin/env bash
# Starts what the tests talk to, when it is not running yet: an X server (Xvfb) for
# capture and windows, and a PulseAudio daemon with a null sink for audio in and out.
# Prints the environment lines to export. Whatever DISPLAY, XDG_RUNTIME_DIR or PULSE_SERVER
# say, the tests get servers of their own, never the user's.
set -euo pipefail

# Each checkout gets a display and a sound server of its own (numbered from its path), so
# test runs of several checkouts on one machine never move each other's pointer, cover
# each other's windows or play into each other's recordings.
slot=$(( $(printf '%s' "$(cd "$(dirname "$0")/.." && pwd)" | cksum | cut -d' ' -f1) % 400 + 100 ))
display="${VELLOMARK_TEST_DISPLAY:-:$slot}"
number=${display#:}
if ! xdpyinfo -display "$display" >/dev/null 2>&1; then
    # A server that died leaves its lock and socket behind, and a new one would not start.
    lock=/tmp/.X$number-lock
    if [[ -f $lock ]] && ! kill -0 "$(tr -d ' ' <"$lock")" 2>/dev/null; then
        rm -f "$lock" "/tmp/.X11-unix/X$number"
    fi
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp +extension Composite +extension DAMAGE \
        +extension XFIXES +extension XInputExtension +extension RANDR +extension XTEST \
        >"/tmp/vellomark-xvfb-$slot.log" 2>&1 &
    for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
fi
echo "export DISPLAY=$display"

# The sound server always runs in a runtime folder of the checkout's own: on a desktop,
# XDG_RUNTIME_DIR and PULSE_SERVER name the user's server, and tests would load modules into
# it and play and record on the real devices.
runtime="/tmp/vellomark-runtime-$slot"
mkdir -p "$runtime" && chmod 700 "$runtime"
export PULSE_SERVER="unix:$runtime/pulse/native"
if ! XDG_RUNTIME_DIR="$runtime" pactl info >/dev/null 2>&1; then
    XDG_RUNTIME_DIR="$runtime" pulseaudio --daemonize=yes --exit-idle-time=-1 --system=false \
        --disallow-exit -n --load="module-native-protocol-unix" \
        --load="module-null-sink sink_name=vellomark_null" \
        --load="module-always-sink" >"/tmp/vellomark-pulse-$slot.log" 2>&1 || true
    for _ in $(seq 50); do XDG_RUNTIME_DIR="$runtime" pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi
# A null server has no microphone: a source that plays a steady 660 Hz tone stands in for
# one, so microphone tests record something real and recognisable.
if ! XDG_RUNTIME_DIR="$runtime" pactl list short sources 2>/dev/null | grep -q vellomark_mic; then
    XDG_RUNTIME_DIR="$runtime" pactl load-module module-sine-source source_name=vellomark_mic \
        rate=48000 frequency=660 >/dev/null
fi
XDG_RUNTIME_DIR="$runtime" pactl set-default-sink vellomark_null
XDG_RUNTIME_DIR="$runtime" pactl set-default-source vellomark_mic
echo "export XDG_RUNTIME_DIR=$runtime"
echo "export PULSE_SERVER=$PULSE_SERVER"
