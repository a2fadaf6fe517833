# Shared set-up of scripts/test and scripts/run: the Debian packages the build, the tests and the
# sample game need, installed when missing.
TQ_PACKAGES=(
  cmake g++ ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libjpeg62-turbo-dev libvorbis-dev libogg-dev
  libsdl2-dev libx11-dev libxrandr-dev libfreetype-dev libfontconfig-dev libgtk-3-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
  xvfb xauth xdotool x11-apps x11-utils imagemagick openbox wmctrl sox vorbis-tools
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  libosmesa6-dev
)

tq_root() { cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd; }

tq_ensure_packages() {
  local missing=() p
  for p in "${TQ_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Run this once, then start again:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}

tq_jobs() { nproc 2>/dev/null || echo 4; }
