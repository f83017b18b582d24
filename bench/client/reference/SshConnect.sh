#!/usr/bin/env bash
# The start-up benchmark's reference for online: ssh alone, started by the
# start script in the client's place, connects to the road's SSH gateway as
# the program's control master does (the run's client key, user deploy on
# 127.0.0.1:443, a control socket of its own) and goes to the background
# once the connection stands, so that its end is the moment it is connected.
# The namespace's end takes the master with it.
set -euo pipefail
run=$(cd "$NORVALE_ROOT/.." && pwd)
socket=$(mktemp -u "${TMPDIR:-/tmp}/ssh-alone-XXXXXX")
exec /usr/bin/ssh -i "$run/sshd/client_key" -o BatchMode=yes -o PasswordAuthentication=no -oUser=deploy -N -f \
  -p 443 -M -o ClearAllForwardings=yes -o ServerAliveInterval=7 -S "$socket" -o CheckHostIP=no 127.0.0.1
