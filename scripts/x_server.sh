# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# An X server of a script's own on a free display, for the scripts that show the program on one
# (bench/startup.sh, docs/make-screenshot.sh). Sourced, not run.
#
# The server serves a display that we name, as a session's X server does, and so holds that
# display's lock file (/tmp/.X<n>-lock), which other servers (weston's Xwayland among them) look
# for when they choose a display; with -displayfd it writes no lock file, whether it chooses the
# display or is given one. A display that another server holds it refuses, and another number is
# tried. The numbers are drawn from a wide range far above those where servers that choose a
# display themselves begin (0 upwards), so that runs side by side seldom draw the same one.
# Started with SIGUSR1 ignored, an X server sends that signal to its parent, this shell, once it
# accepts connections, and again at each reset, so the trap stays.

# start_x_server LOG COMMAND...: starts COMMAND (the server and its options, e.g. Xvfb -screen 0
# 1280x1024x24) in the background on a free display, and sets X_SERVER_PID and X_DISPLAY (":1234").
# Returns 1 where none started, with the last server's messages in LOG.
start_x_server() {
    local log=$1 number
    shift
    X_SERVER_PID='' X_DISPLAY='' X_SERVER_READY=''
    trap 'X_SERVER_READY=yes' USR1
    for _ in $(seq 10); do
        number=$((1000 + RANDOM % 29000))
        if [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; then continue; fi
        (trap '' USR1 && exec "$@" ":$number") 2>"$log" &
        X_SERVER_PID=$!
        for _ in $(seq 100); do
            [ -n "$X_SERVER_READY" ] && break
            kill -0 "$X_SERVER_PID" 2>/dev/null || break
            sleep 0.1
        done
        if [ -n "$X_SERVER_READY" ]; then
            # shellcheck disable=SC2034 # for the caller
            X_DISPLAY=:$number
            return 0
        fi
        kill "$X_SERVER_PID" 2>/dev/null || true
        wait "$X_SERVER_PID" 2>/dev/null || true
        X_SERVER_PID=
    done
    return 1
}
