# Shared by run.sh and test.sh: install the Debian packages the build needs, then configure and build.
# Sourced, not run.

QUARVEL_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    libusb-1.0-0-dev libasound2-dev
    libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
    xvfb xauth fonts-dejavu-core
    dpkg-dev desktop-file-utils
    emf2svg sox poppler-utils
    python3-numpy
    sigrok-cli
    python3
    qt6-translations-l10n
)

quarvel_install_packages() {
    local missing=()
    local pkg
    for pkg in "${QUARVEL_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# quarvel_build <build-dir> [extra cmake arguments...]
quarvel_build() {
    local dir="$1"
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S . -B "$dir" -G Ninja "$@"
    fi
    cmake --build "$dir" -j "$(nproc)"
}
