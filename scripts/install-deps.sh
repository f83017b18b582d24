#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the client
# need. Does nothing when all of them are present; runs `apt-get update` only
# when something is missing.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build ccache mold g++ pkg-config clang-14 libclang-rt-14-dev
  # Qt 6 (lrelease compiles translation dictionaries)
  qt6-base-dev qt6-scxml-dev qt6-l10n-tools
  # Boost 1.81 (only the components used)
  libboost1.81-dev libboost-thread1.81-dev libboost-program-options1.81-dev
  libboost-json1.81-dev
  # other libraries
  libssl-dev zlib1g-dev libcurl4-openssl-dev libjpeg62-turbo-dev
  libturbojpeg0-dev libminizip-dev libplist-dev libx11-dev libb64-dev
  librapidxml-dev
  # the session log's files are checked by xmllint in the tests and by
  # libxml2 in their fuzz target
  libxml2-utils libxml2-dev
  # Qt's text codecs (QTextCodec) for the remote processes' output
  qt6-5compat-dev
  # the X11 keysyms of typed characters (key translation)
  libxkbcommon-dev
  # the local displays (RandR monitors) and the F12 hot key's X11 key grab
  libxrandr-dev libxcb1-dev
  # the SFTP server helper: libssh's server side, and Debian's sftp-server
  # that it hands the SFTP subsystem to
  libssh-dev openssh-sftp-server
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 tinyproxy curl microsocks
  # the file stream's benchmark across a link of set delay and bandwidth:
  # vde2's switches with tap devices, joined through wirefilter
  vde2
  # the screen codec's benchmark measures against libvncserver's Tight and ZRLE
  libvncserver-dev
  # a real X display for the display and hot-key tests: Xvfb, xrandr to
  # add and remove monitors, xdotool to press keys through XTest
  xvfb x11-xserver-utils xdotool
  # independent decoders of the web tile images: djpeg and pngcheck
  libjpeg-turbo-progs pngcheck
  # the local service's storage tests presign with botocore and make their
  # archives with zip; openssl makes and checks the package signatures
  python3-botocore zip openssl
  # the start at log-in's autostart entries are checked by desktop-file-validate
  # and started by gio launch (libglib2.0-bin)
  desktop-file-utils libglib2.0-bin
  # a font for the widget tests that draw text; the one "Arial" resolves to
  fonts-dejavu-core fonts-liberation2
  # the screen tests: an X server and window manager of their own, and the
  # reader of German texts in window pictures
  xvfb openbox tesseract-ocr tesseract-ocr-deu
  # the trays' screen tests: a system tray that docks their XEmbed icons
  trayer
  # the German locale that number texts are tested under (made with localedef)
  locales
  # the system's ssh client, and the sshd the tests run as the SSH server;
  # unshare and ip give tests with fixed ports a network namespace of their own
  openssh-client openssh-server util-linux iproute2
  # Dropbear's key tools, an independent check of the helper's key files
  dropbear-bin
  # the VNC server helper: libvncserver (libvncclient is the tests' viewer)
  # and the X11 extensions it captures, follows and types with; xclip and
  # xdpyinfo for its tests
  libvncserver-dev libxext-dev libxdamage-dev libxfixes-dev libxtst-dev
  xclip x11-utils
  # its benchmark serves the same display with Debian's x11vnc beside it
  x11vnc
  # viewers nobody here wrote, for the helper's tests: TightVNC's snapshot
  # tool and TigerVNC's viewer
  vncsnapshot tigervnc-viewer
  # the VNC viewer endpoint's tests: libvncclient (in libvncserver-dev) and a
  # server that knows nothing of the monitor list, TigerVNC's Xvnc with its
  # password tool
  tigervnc-standalone-server tigervnc-tools
  # `make run` without a display keeps a picture of the start screen: the
  # display's own picture (xwd) made a PNG (netpbm); pkill passes Ctrl-C on
  # into its namespaces
  x11-apps netpbm procps
  # the recording tests: an independent SWF reader, and a headless browser
  # that opens the player page
  python3-yaswfp chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # Installing the server starts Debian's own ssh service; the tests run
  # their own sshd, and the machine's port 22 is left as it was before.
  if [[ " ${missing[*]} " == *" openssh-server "* ]]; then
    $SUDO systemctl disable --now ssh.service ssh.socket >/dev/null 2>&1 ||
      $SUDO service ssh stop >/dev/null 2>&1 || true
  fi
fi

# The number-text tests run under a German locale (decimal comma). Making it
# once here spares every such test its own localedef run.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "install-deps: making the locale de_DE.UTF-8"
  # localedef exits 1 for mere warnings while still writing the locale.
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || [ $? -eq 1 ]
fi
