#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Lorimel
# need. Idempotent and non-interactive: packages already present are not
# touched, so a second run costs a dpkg query and nothing else.
#   scripts/install-deps.sh          build, tests, make run, make fuzz
#   scripts/install-deps.sh --bench  also the peer tools the benchmarks measure
set -euo pipefail

packages=(
  build-essential cmake make pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev libgl-dev
  libmpv-dev libmp3lame-dev libcdio-dev libcdio-paranoia-dev libvorbis-dev libogg-dev
  libasound2-dev libxcb1-dev libxcb-keysyms1-dev
  # Tags of every audio format for the playlist and the title.
  libtag1-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool x11-utils dbus libglib2.0-bin playerctl fonts-dejavu-core libgl1-mesa-dri
  weston qt6-wayland qt6-translations-l10n
  ffmpeg lame vorbis-tools sox
  # The Ogg encoder plug-in's resampler (a WAV to the rate chosen).
  libsamplerate0-dev
  # The FLAC and Opus encoders, and the command-line tools their tests and
  # benchmarks decode and compare with.
  libflac-dev libopusenc-dev flac opus-tools
  # Loudness of ripped tracks for their ReplayGain tags.
  libebur128-dev
  # Disc ids worked out by an independent library, and cdrdao's own reading
  # of its tables, for the disc image tests.
  libdiscid-dev cdrdao
  # A private sound server with a null sink, whose monitor the player's
  # tests record to hear what the engine played, in real time.
  pulseaudio pulseaudio-utils
  # The icons, the Debian package and its checks.
  librsvg2-bin dpkg-dev file lintian desktop-file-utils appstream
)
bench_packages=(audacious mpv cd-paranoia hyperfine time heaptrack alsa-utils)

if [ "${1:-}" = "--bench" ]; then
  packages+=("${bench_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
    exit 1
  fi
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
apt_install() {
  "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}
# Fresh machines often have no package lists yet: refresh and try again.
if ! apt_install; then
  "${SUDO[@]}" apt-get update -q
  apt_install
fi
