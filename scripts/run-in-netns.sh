#!/bin/sh
# Runs a test program in a network namespace of its own with only the
# loopback interface, up: tests that need fixed ports neither race with
# parallel tests nor meet what the machine has open. Needs root (as in CI);
# elsewhere it skips with exit status 77.
if [ "$(id -u)" != 0 ]; then
  echo "skipped: a network namespace of its own needs root"
  exit 77
fi
if ! unshare -n true 2>/dev/null; then
  echo "skipped: unshare -n is not allowed here"
  exit 77
fi
NORVALE_NETNS=1 exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
