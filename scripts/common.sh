# Shared by scripts/run, scripts/test and scripts/lint: install what is missing, configure,
# build.
# shellcheck shell=bash

GRENDALUX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

GRENDALUX_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-serialport-dev qt6-svg-dev libqcustomplot-dev libqt6svg6
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick fonts-dejavu-core
  clang-format clang-tidy shellcheck
  ccache  # kept between runs on a machine, it makes rebuilds of unchanged sources cheap
  # Installing and packaging: icons rendered at build time, validators, the MIME and
  # desktop databases, manual pages, and CPack's Debian generator (dpkg-shlibdeps).
  librsvg2-bin desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl
  bash-completion man-db dpkg-dev fakeroot file lintian
  clang libclang-rt-14-dev  # scripts/fuzz: clang++ with libFuzzer (its runtime is only recommended)
  libxlsxwriter-dev  # Excel workbooks (found through pkg-config)
  python3 python3-openpyxl  # the tests read the workbooks back
  poppler-utils  # the tests read the PDF reports back (pdfinfo, pdftotext, pdftoppm)
  libmosquitto-dev  # MQTT publishing (found through pkg-config)
  mosquitto  # the tests start their own broker
  libsecret-1-dev  # the MQTT password in the desktop's secret store
)

grendalux_install_missing() {
  local missing=()
  local pkg
  for pkg in "${GRENDALUX_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
      echo "Packages missing and not root: ${missing[*]}" >&2
      return 1
    fi
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# grendalux_configure BUILD_DIR [cmake options...]
grendalux_configure() {
  local dir="$1"; shift
  local launcher=()
  # A compiler cache, where the machine has one, makes rebuilds of unchanged sources free.
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$GRENDALUX_ROOT}"
    # Another checkout (a CI clone, a second work tree) of the same sources hits the cache:
    # the build folder's path is left out of the key, though the debug info names it.
    export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
    # The precompiled headers (cmake/Precompiled.cmake) are cached only with these: ccache
    # then keys a file on the header set's text, and a cached set restores the same bytes.
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
  fi
  # GRENDALUX_CMAKE_OPTIONS: further options from the caller, e.g. -DGRENDALUX_WERROR=ON in CI.
  # shellcheck disable=SC2086
  cmake -S "$GRENDALUX_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    ${GRENDALUX_CMAKE_OPTIONS:-} "$@" >/dev/null
}

# grendalux_build BUILD_DIR [cmake options...]
grendalux_build() {
  grendalux_configure "$@"
  cmake --build "$1" -j"$(nproc)"
}
