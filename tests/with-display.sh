#!/bin/sh
# Runs the command under an X server of its own. The server picks a free display itself and
# writes its number (-displayfd), so runs in parallel (other tests, other checkouts) never race
# for one as `xvfb-run -a` does. -noreset: like a desktop's server it keeps its state when its last client
# leaves (a reset between two clients makes the next one wait for the server to start over).
# TQ_XVFB_SCREEN: the screen's size and depth (default 1024x768x24).
d=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${TQ_XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset 3>"$d/display" 2>"$d/server.log" & x=$!
for i in $(seq 1 300); do [ -s "$d/display" ] && break; sleep 0.1; done
if [ ! -s "$d/display" ]; then
  cat "$d/server.log" >&2
  kill $x 2>/dev/null
  rm -rf "$d"
  exit 1
fi
# No session bus: without one, libdbus starts a bus daemon through the X server for each client
# that asks (SDL's video start, GTK), and a start that never answers hangs that client.
# TQ_X_SERVER_PID: for tests of a server that goes away.
DISPLAY=":$(head -n 1 "$d/display")" DBUS_SESSION_BUS_ADDRESS="unix:path=$d/no-session-bus" TQ_X_SERVER_PID=$x "$@"
rc=$?
kill $x 2>/dev/null
wait $x 2>/dev/null
rm -rf "$d"
exit $rc
