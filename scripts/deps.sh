# Sourced by scripts/test and scripts/play: installs the Debian packages the build needs.
RAVIK_PACKAGES=(
  cmake g++ ninja-build pkg-config
  libsdl2-dev libglew-dev libepoxy-dev libimgui-dev libstb-dev libbullet-dev
  nlohmann-json3-dev libcurl4-openssl-dev libcpp-httplib-dev libssl-dev libsqlite3-dev
  libnotify-dev fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libpqxx-dev postgresql haproxy
  xvfb xauth libegl-mesa0 libgl1-mesa-dri
  python3
)

ravik_install_dependencies() {
  local missing=()
  local p
  for p in "${RAVIK_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q || return 1
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" || return 1
}

# RAVIK_JOBS caps the parallel compile and test jobs (default: one per processor).
ravik_jobs() {
  if [ -n "${RAVIK_JOBS:-}" ]; then echo "$RAVIK_JOBS"; else nproc 2>/dev/null || echo 2; fi
}

# The build of scripts/play and the first pass of scripts/test (they share the folder): optimised,
# without debug information, which only slows a clean build.
RAVIK_RELEASE_FLAGS=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG")
