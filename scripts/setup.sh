# Shared set-up of scripts/test, scripts/demo and scripts/package: sourced, not run.
# Makes sure the Debian packages the build needs are present, then
# configures and builds into build/ (or build-sanitize/ with --sanitize).
# TORVANE_JOBS limits the parallel build and test jobs (default: every CPU).

TORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TORVANE_PACKAGES=(cmake g++ ninja-build pkg-config binutils libgtest-dev libbenchmark-dev
                  libopenimageio-dev openimageio-tools libcli11-dev nlohmann-json3-dev fonts-dejavu-core fontconfig
                  dpkg-dev file)  # dpkg-dev, file: cpack reads the Debian dependencies off the binaries
TORVANE_PACKAGES+=(libhwy-dev)  # Highway's headers for the lane kernels (its library is not linked)
# The farm's Slurm test starts a one-node cluster (scripts/test --farm).
TORVANE_FARM_PACKAGES=(slurm-wlm munge)

# torvane_install_packages [PACKAGE...]: the build's packages unless others are named.
torvane_install_packages() {
    local missing=() wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${TORVANE_PACKAGES[@]}")
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing missing packages: ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "Missing packages. Run as root:" >&2
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}

# torvane_build BUILD_DIR [extra cmake arguments...]
torvane_build() {
    local dir="$1"; shift
    cmake -S "$TORVANE_ROOT" -B "$dir" -G Ninja "$@" >/dev/null &&
        cmake --build "$dir" --parallel "${TORVANE_JOBS:-$(nproc)}"
}
