# Shared set-up of ./run and ./test (sourced): installs the Debian packages the build needs.
# As root it installs them with apt-get; otherwise it prints the one command that is needed.

veldrix_missing_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]}"
}

veldrix_ensure_packages() {
  local missing
  missing=$(veldrix_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing Debian packages: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || { echo "apt-get update failed" >&2; return 1; }
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing || { echo "apt-get install failed" >&2; return 1; }
  else
    echo "Veldrix needs these Debian packages. Install them with:" >&2
    echo "  sudo apt-get install $missing" >&2
    return 1
  fi
}

# Packages to build the program itself.
VELDRIX_BUILD_PACKAGES="cmake make g++ qt6-base-dev libgl-dev fonts-dejavu-core"
# Packages for the tests: GoogleTest/GoogleMock, and clang with its sanitizer and fuzzer runtimes.
VELDRIX_TEST_PACKAGES="libgtest-dev libgmock-dev clang libclang-rt-14-dev"

# Parallel build and test jobs: VELDRIX_JOBS when set, else the cores, at most 8.
veldrix_jobs() {
  local n
  if [ -n "${VELDRIX_JOBS:-}" ]; then
    echo "$VELDRIX_JOBS"
    return
  fi
  n=$(nproc 2>/dev/null || echo 2)
  [ "$n" -gt 8 ] && n=8
  echo "$n"
}
