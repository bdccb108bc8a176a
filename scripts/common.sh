# Shared by run.sh and test.sh: install the Debian packages a step needs, then configure and build.
# Sourced, not run.

# Building and running the program (run.sh).
QUARVEL_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config mold
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    libusb-1.0-0-dev libasound2-dev libzip-dev
    xvfb xauth fonts-dejavu-core
    qt6-translations-l10n
)
# Building and running the tests and benchmarks, and the reference tools they compare with (test.sh).
QUARVEL_TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
    dpkg-dev desktop-file-utils lintian appstream
    emf2svg sox poppler-utils
    python3 python3-numpy python3-scipy
    sigrok-cli
    xdotool x11-apps imagemagick
)

# quarvel_install_packages <package>...: installs those not installed yet.
quarvel_install_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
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

# quarvel_configure <build-dir> [extra cmake arguments...]: configures a new build folder, and an existing one
# again when packages it looked for have been installed since.
quarvel_configure() {
    local dir="$1"
    shift
    if [ ! -f "$dir/build.ninja" ] || grep -qE '^(GTest_DIR|benchmark_DIR):PATH=.*NOTFOUND' "$dir/CMakeCache.txt"; then
        cmake -S . -B "$dir" -G Ninja "$@"
    fi
}
