#!/usr/bin/env bash
# Starts the client as a customer meets it, on a machine of its own: the
# local service's servers stand in for the service (web 8080, JSON-RPC
# 8123, the HTTP tunnel gateway on 80, a small company with a supporter and
# an open support case), Debian's sshd on 127.0.0.1:443 is the SSH gateway,
# and the client runs with no options, so its built-in defaults hold (the
# customer module, the server "https" on the first main host's port 443,
# updates from 127.0.0.1:8080).
#
# --route http is the road of a network that blocks ssh: nothing listens
# on 443, the sshd listens on 127.0.0.1:2222 instead and the tunnel gateway
# leads the destination 127.0.0.1:443 there, so the client, its ssh on 443
# refused, goes online through its HTTP tunnel over port 80. The default,
# --route ssh, is the direct road.
#
# Those defaults name fixed ports, so everything runs in namespaces of its
# own (network: loopback only; processes: whatever is left when this script
# ends goes with it; mounts: the run folder's home is the user's home, so
# that ssh, which takes the home from the password database, reads the run
# folder's known hosts, and the host list leads the picture services' names
# to the stand-ins). The window reaches the display through its socket
# file. Without a display (or with --headless) it starts Xvfb and openbox
# itself and keeps a picture of the start screen, taken once the client is
# online, in the run folder.
#
# The run folder (default <build>/run) is made on first use and kept: the
# program's root, home, settings and temporary folders, the deployment files
# an installation provides (the SSH client key, the service's root CA, the
# main-service host list with 127.0.0.1 first) and the sshd's keys.
#
# Runs until the window is closed or Ctrl-C; then stops what it started.
# Needs root for the namespaces (as `make deps` does, through sudo).
#
#   scripts/run-client.sh [--build DIR] [--run-folder DIR] [--headless]
#                         [--route ssh|http] [--program PATH]
#
# --program runs another program in the client's place (the start-up
# benchmark's reference window). Lines for scripts and tests, on standard
# output: "norvale-run: <what> <value>" with <what> one of making (a new run
# folder), folder, display,
# company-id, session-number, client-pid, online, screenshot, stopped, and
# "norvale-run: time <event> <seconds since the epoch>" for the events
# client-start, window-mapped and online, and program-ended when a --program
# ended without a window (the benchmark's ssh reference).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build/release"
runFolder=""
headless=0
route=ssh
program=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --run-folder) runFolder="$2"; shift 2 ;;
    --headless) headless=1; shift ;;
    --route)
      case "${2:-}" in
        ssh|http) route="$2"; shift 2 ;;
        *) echo "run-client: --route takes ssh or http" >&2; exit 2 ;;
      esac ;;
    --program) program="$2"; shift 2 ;;
    -h|--help) sed -n '2,44p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-client: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$runFolder" ] || runFolder="$build/run"
mkdir -p "$runFolder"
runFolder=$(cd "$runFolder" && pwd)

say() { printf 'norvale-run: %s\n' "$*"; }
stamp() { say "time $1 $EPOCHREALTIME"; }
# Whether the process runs (a zombie has ended).
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ -n "$stat" ] && [ "${stat%% *}" != Z ]
}

# The case of the fixture: what a person types on the start screen.
readonly companyId="0123456789"
readonly sessionNumber="12340001"
readonly fixture="$repo/scripts/run-client-fixture.jsonl"

client="${program:-$build/applications/client/client}"
service="$build/tools/norvale-service/norvale-service"

self="$repo/scripts/run-client.sh"
options=(--build "$build" --run-folder "$runFolder")
[ $headless = 0 ] || options+=(--headless)
options+=(--route "$route")
[ -z "$program" ] || options+=(--program "$program")

if [ -z "${NORVALE_RUN_INSIDE:-}" ]; then
  for f in "$client" "$service"; do
    if [ ! -x "$f" ]; then
      echo "run-client: $f is missing; build first (make build)" >&2
      exit 1
    fi
  done
  # The display's authority file usually lies in the home, which changes.
  if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ]; then
    export XAUTHORITY="$HOME/.Xauthority"
  fi
  if [ "$(id -u)" != 0 ]; then
    exec sudo --preserve-env=DISPLAY,XAUTHORITY bash "$self" "${options[@]}"
  fi
  # ssh's home is the password database's, not $HOME.
  export NORVALE_RUN_INSIDE=1 NORVALE_RUN_USER_HOME="$(getent passwd "$(id -u)" | cut -d: -f6)"
  # unshare holds back SIGINT and SIGTERM while it waits for its child, so
  # this shell passes them on to the first process inside.
  unshare --net --pid --fork --mount-proc --propagation private bash "$self" "${options[@]}" &
  namespaces=$!
  passOn() { pkill -TERM -P "$namespaces" 2>/dev/null || true; }
  trap passOn INT TERM
  status=0
  while kill -0 "$namespaces" 2>/dev/null; do
    wait "$namespaces" && status=0 || status=$?
  done
  exit "$status"
fi

# ---- inside the namespaces: this shell is the first process -------------

ip link set lo up
# The program counts a user as logged on when its process belongs to a
# log-in session. A run started outside any (from a service, in CI) gets
# one of its own, as a log-in gives it; the namespaces' processes inherit it.
if [ "$(cat /proc/self/sessionid 2>/dev/null)" = 4294967295 ]; then
  { echo "$EUID" > /proc/self/loginuid; } 2>/dev/null ||
    echo "run-client: no log-in session: the program will see no logged-on user" >&2
fi

pids=()
clientPid=""
displayNumber=""
xvfbPid=""
stopping=0
# Sends SIGTERM to the given processes and waits up to 5 s for their end.
endProcesses() {
  local pid alive
  [ $# -gt 0 ] || return 0
  for pid in "$@"; do kill -TERM "$pid" 2>/dev/null || true; done
  for _ in $(seq 50); do
    alive=0
    for pid in "$@"; do running "$pid" && alive=1; done
    [ $alive = 0 ] && return 0
    sleep 0.1
  done
}
stop() {
  [ $stopping = 1 ] && return
  stopping=1
  trap '' INT TERM
  # The client first, so that it ends its ssh and helpers itself; then the
  # stand-ins and the display.
  [ -z "$clientPid" ] || endProcesses "$clientPid"
  endProcesses "${pids[@]}"
  # Whatever is left in the namespace; it would end with this shell anyway.
  kill -KILL -1 2>/dev/null || true
  wait 2>/dev/null || true
  # An Xvfb that had to be killed leaves its lock and socket; only ours go.
  if [ -n "$displayNumber" ] && [ "$(tr -d ' \n' 2>/dev/null < "/tmp/.X$displayNumber-lock")" = "$xvfbPid" ]; then
    rm -f "/tmp/.X$displayNumber-lock" "/tmp/.X11-unix/X$displayNumber"
  fi
  say "stopped"
}
trap 'stop; exit 0' INT TERM
trap 'stop' EXIT

root="$runFolder/root"
home="$runFolder/home"
keys="$runFolder/sshd"
tirem="$root/Library/Application Support/norvale/tirem"
certificates="$root/Users/Shared/norvale Software AG/tirem/Certificates"

makeRunFolder() {
  umask 077
  mkdir -p "$root" "$home/.ssh" "$runFolder/config" "$runFolder/data" "$runFolder/tmp" "$keys" \
    "$tirem" "$certificates"
  rm -f "$keys/host_key" "$keys/host_key.pub" "$keys/client_key" "$keys/client_key.pub"
  ssh-keygen -q -t ed25519 -N "" -f "$keys/host_key" -C "norvale-run sshd"
  ssh-keygen -q -t rsa -b 3072 -m PEM -N "" -f "$keys/client_key" -C "norvale-run client"
  cp "$keys/client_key.pub" "$keys/authorized_keys"
  # The installed client key: PEM with CR LF line ends, owner-only.
  sed 's/$/\r/' "$keys/client_key" > "$tirem/ssh_client_key.pem"
  chmod 600 "$tirem/ssh_client_key.pem"
  # Any host the tunnel connects to is the run's sshd.
  printf '* %s\n' "$(cat "$keys/host_key.pub")" > "$home/.ssh/known_hosts"
  printf '127.0.0.1\n' > "$tirem/main_service_hosts.txt"
  # The service's root CA (its key stays in the sshd folder).
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=norvale run root CA" \
    -keyout "$keys/ca.key" -out "$certificates/ServiceRootCA.pem" 2>/dev/null
  cat > "$keys/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port 443
HostKey $keys/host_key
AuthorizedKeysFile none
AuthorizedKeysCommand /bin/cat $keys/authorized_keys
AuthorizedKeysCommandUser root
PidFile none
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowTcpForwarding yes
GatewayPorts clientspecified
EOF
  touch "$runFolder/.made"
}

if [ ! -f "$runFolder/.made" ]; then
  say "making the run folder"
  makeRunFolder
fi
say "folder $runFolder"

export NORVALE_ROOT="$root" HOME="$home" XDG_CONFIG_HOME="$runFolder/config" XDG_DATA_HOME="$runFolder/data"
export TMPDIR="$runFolder/tmp"
# This namespace's view of the user's home is the run folder's.
if [ -d "$NORVALE_RUN_USER_HOME" ]; then
  mount --bind "$home" "$NORVALE_RUN_USER_HOME"
else
  echo "run-client: the user's home $NORVALE_RUN_USER_HOME is missing; ssh will not find the known hosts" >&2
fi
mkdir -p /run/sshd
# The program logs in to the gateway as "deploy", the service's account;
# this namespace's user list gets it (an account of its own without rights,
# the run's key its only login) unless the machine has one.
if ! getent passwd deploy >/dev/null; then
  uid=60901
  while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
  cp /etc/passwd "$runFolder/passwd"
  printf 'deploy:x:%s:%s:norvale run gateway:/:/bin/sh\n' "$uid" "$uid" >> "$runFolder/passwd"
  chmod 644 "$runFolder/passwd"
  mount --bind "$runFolder/passwd" /etc/passwd
fi

# The client's web requests go through its tunnel's SOCKS5 port, so the
# road's sshd makes their connections and looks their host names up. The
# picture services are the local service's HTTP listener on port 80 here:
# the avatar store (the storage bucket's host, which the web documents
# announce; it holds no pictures on this road), Gravatar, and the build's
# public web host with the default pictures that Gravatar leads to. This
# namespace's host list leads their names to 127.0.0.1, and the service
# answers to them. A name the sshd cannot look up would hold the picture
# back: ssh closes such a SOCKS5 connection without an answer, and the
# program's request through it ends only at its stall time-out.
s3Host=s3.nsvc.test
bucket=norvale-local
gravatarHost=www.gravatar.com
publicWebHost=$(sed -n 's/^NORVALE_PUBLIC_WEB_HOST:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$publicWebHost" ] || publicWebHost=www.norvale.de
pictureHosts=("$bucket.$s3Host" "$gravatarHost" "$publicWebHost")
{ cat /etc/hosts; printf '127.0.0.1 %s\n' "${pictureHosts[*]}"; } > "$runFolder/hosts"
chmod 644 "$runFolder/hosts"
mount --bind "$runFolder/hosts" /etc/hosts

logs="$runFolder/logs"
mkdir -p "$logs"

# Waits until the test $1 succeeds, trying $2 times, $3 seconds apart
# (default 0.1).
waitFor() {
  local i
  for i in $(seq "$2"); do
    eval "$1" && return 0
    sleep "${3:-0.1}"
  done
  return 1
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# ---- the display ----------------------------------------------------------

if [ $headless = 1 ] || [ -z "${DISPLAY:-}" ]; then
  headless=1
  unset XAUTHORITY
  # The first display number without a lock file; Xvfb makes its lock
  # atomically, so one that another X server took meanwhile ends it, and
  # the next number is tried.
  #
  # Other runs of this script on the machine also hold a lock of their own
  # on their number, for as long as any process of theirs lives: an X
  # server's lock file names its process as its process namespace numbers
  # it, so another run's Xvfb would take it for stale and the display for
  # its own, and another run's end could take this run's lock file (the same
  # number in a namespace of its own) for its own.
  for n in $(seq 90 140); do
    exec 9> "/tmp/.norvale-run-X$n.lock"
    if ! flock -n 9; then
      exec 9>&-
      continue
    fi
    if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then
      exec 9>&-
      continue
    fi
    # -noreset: without it the server resets as its last client (the
    # readiness probe below) leaves, and a client connecting meanwhile (the
    # window manager, under load) is turned away.
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset > "$logs/xvfb.log" 2>&1 &
    xvfbPid=$!
    if waitFor '[ -S /tmp/.X11-unix/X$n ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1 || ! running $xvfbPid' 100 &&
        running "$xvfbPid"; then
      displayNumber=$n
      break
    fi
    kill "$xvfbPid" 2>/dev/null || true
    xvfbPid=""
    exec 9>&-
  done
  [ -n "$displayNumber" ] || { echo "run-client: Xvfb did not start (see $logs/xvfb.log)" >&2; exit 1; }
  pids+=($xvfbPid)
  export DISPLAY=":$displayNumber"
  # The windows need the window manager's frames (a person closes the
  # summary by its title bar); one that did not come up is started again.
  wmPid=""
  for _ in 1 2 3; do
    openbox >> "$logs/openbox.log" 2>&1 &
    wmPid=$!
    # The property names the manager's window ("window id # 0x…"); without
    # it xprop says "no such atom on any window".
    if waitFor 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #" || ! running $wmPid' 100 &&
        running "$wmPid"; then
      break
    fi
    kill "$wmPid" 2>/dev/null || true
    wmPid=""
  done
  [ -n "$wmPid" ] || { echo "run-client: openbox did not start (see $logs/openbox.log)" >&2; exit 1; }
  pids+=($wmPid)
fi
say "display $DISPLAY"
# The window goes to that display, whatever platform the caller chose.
export QT_QPA_PLATFORM=xcb

# ---- the stand-ins ----------------------------------------------------------

# The direct road's gateway is the sshd on 443. On the HTTP road 443 stays
# closed, as a network that blocks ssh has it, and only the tunnel gateway
# reaches the sshd, for the destination the client's tunnel asks for.
sshdPort=443
gatewayOptions=()
if [ "$route" = http ]; then
  sshdPort=2222
  gatewayOptions=(--map-destination "127.0.0.1:443=127.0.0.1:$sshdPort")
fi
# The port on the command line stands above the configuration's.
/usr/sbin/sshd -D -e -f "$keys/sshd_config" -p "$sshdPort" > "$logs/sshd.log" 2>&1 &
pids+=($!)

"$service" --web-port 8080 --rpc-port 8123 --http-port 80 --socks5-port -1 --relay-port -1 \
  --s3-port -1 --s3-https-port -1 --control-port 0 "${gatewayOptions[@]}" \
  --s3-host "$s3Host" --s3-bucket "$bucket" "${pictureHosts[@]/#/--avatar-host=}" \
  > "$logs/service.out" 2> "$logs/service.log" &
pids+=($!)
waitFor 'grep -q "^control " "$logs/service.out"' 100 ||
  { echo "run-client: the local service did not start (see $logs/service.log)" >&2; exit 1; }
controlPort=$(sed -n 's/^control 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$logs/service.out")
waitFor 'listening $sshdPort' 100 || { echo "run-client: sshd did not start (see $logs/sshd.log)" >&2; exit 1; }

# One command to the service's control port; prints the answer line, an
# empty one when the service is gone (Ctrl-C reaches every process of the
# run at once, the service too, while this shell may still be asking).
control() {
  local answer=""
  if { exec 4<>"/dev/tcp/127.0.0.1/$controlPort"; } 2>/dev/null; then
    { printf '%s\n' "$1" >&4 && IFS= read -r answer <&4; } 2>/dev/null || true
    exec 4>&-
  fi
  printf '%s\n' "$answer"
}
while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  answer=$(control "$line")
  case "$answer" in
    *'"ok":true'*) ;;
    '') echo "run-client: the local service did not answer (see $logs/service.log)" >&2; exit 1 ;;
    *) echo "run-client: the fixture was refused: $answer" >&2; exit 1 ;;
  esac
done < "$fixture"
say "company-id $companyId"
say "session-number $sessionNumber"

# ---- the client -------------------------------------------------------------

# The program finds its pictures relative to the repository's root.
cd "$repo"
stamp client-start
"$client" > "$logs/client.out" 2> "$logs/client.log" &
clientPid=$!
say "client-pid $clientPid"

# Looked for often: the start-up benchmark takes this moment.
if waitFor 'xdotool search --onlyvisible --pid $clientPid >/dev/null 2>&1 || ! running $clientPid' 3000 0.02; then
  if running "$clientPid"; then
    stamp window-mapped
  elif [ -n "$program" ]; then
    stamp program-ended
  fi
fi

# Online: the program's JSON-RPC link has asked for the server's time, the
# last step before the connection counts; the status line shows it once the
# link is registered, before the program's first store request.
online=0
if [ -z "$program" ]; then
  for _ in $(seq 60); do
    running "$clientPid" || break
    answer=$(control '{"cmd":"log.wait","match":"utils::getServerTime","timeoutMs":1000}')
    case "$answer" in *'"ok":true'*) online=1; break ;; esac
  done
  if [ $online = 1 ]; then
    stamp online
    control '{"cmd":"log.wait","match":"kvs::","timeoutMs":30000}' > /dev/null
    # The status line follows on the next events.
    sleep 1
    say "online"
    if [ $headless = 1 ]; then
      shot="$runFolder/start-screen.png"
      xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$shot.part" 2>/dev/null && mv "$shot.part" "$shot"
      say "screenshot $shot"
    fi
  else
    echo "run-client: the client did not come online (see $logs/client.log)" >&2
  fi
fi

# Until the window is closed (the program ends) or Ctrl-C.
while running "$clientPid"; do
  wait "$clientPid" 2>/dev/null || true
done
