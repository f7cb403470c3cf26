# Shared by scripts/run, scripts/test and scripts/bench. Sourced, not run.
set -euo pipefail

QM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
QM_JOBS="$(nproc 2>/dev/null || echo 2)"

# Debian 12 packages the build, the tests and the program need.
QM_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
             libgl-dev fonts-dejavu-core qt6-translations-l10n)

# What scripts/windows needs besides: the mingw-w64 cross compiler, Wine and an X server for the
# tests, zip, and Qt's German translation for the package.
QM_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth zip qt6-translations-l10n)

qm_missing_packages() {
    local missing=() p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    echo "${missing[@]:-}"
}

# Installs only what is missing, so a prepared machine never touches the network.
qm_ensure_packages() {
    local missing
    missing="$(qm_missing_packages "$@")"
    [ -z "$missing" ] && return 0
    echo "Installing missing packages: $missing" >&2
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >&2
}

# qm_build DIR [cmake options...]: configure once, then build everything, or only the targets
# named in QM_BUILD_TARGETS (space-separated).
qm_build() {
    local dir="$1"; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$QM_ROOT" -B "$dir" -G Ninja "$@" >&2
    fi
    local targets=()
    if [ -n "${QM_BUILD_TARGETS:-}" ]; then
        # shellcheck disable=SC2206
        targets=(--target ${QM_BUILD_TARGETS})
    fi
    cmake --build "$dir" --parallel "$QM_JOBS" "${targets[@]}" >&2
}
