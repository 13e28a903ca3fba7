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

# Packages to build the program itself (rsvg-convert makes the icon's bitmaps).
VELDRIX_BUILD_PACKAGES="cmake make g++ qt6-base-dev libgl-dev fonts-dejavu-core librsvg2-bin"
# libpq (PostgreSQL's client library) for the production log kept in a database.
VELDRIX_BUILD_PACKAGES="$VELDRIX_BUILD_PACKAGES libpq-dev"
# Packages for the tests: GoogleTest/GoogleMock, and clang with its sanitizer and fuzzer runtimes.
VELDRIX_TEST_PACKAGES="libgtest-dev libgmock-dev clang libclang-rt-14-dev"
# The checks of the installed files and of the package: the desktop-entry and AppStream validators
# and groff for the man page.
VELDRIX_TEST_PACKAGES="$VELDRIX_TEST_PACKAGES desktop-file-utils appstream groff-base"
# A PostgreSQL server (initdb, pg_ctl): the database tests start throw-away servers of their own.
VELDRIX_TEST_PACKAGES="$VELDRIX_TEST_PACKAGES postgresql"
# Debian's package checker, run on the built package by tests_package.
VELDRIX_TEST_PACKAGES="$VELDRIX_TEST_PACKAGES lintian"
# The production log read by a standard CSV reader (Python's csv module).
VELDRIX_TEST_PACKAGES="$VELDRIX_TEST_PACKAGES python3"
# To build the Debian package: dpkg-shlibdeps (dpkg-dev) and file, which CPack uses to find the
# programs whose libraries the Depends line lists.
VELDRIX_PACKAGE_PACKAGES="dpkg-dev file"
# The Windows stage: the MinGW-w64 cross compiler (POSIX threads), Wine to run its programs (no
# recommended packages: no display is needed), zip and NSIS for the Windows package.
VELDRIX_WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix wine64 zip unzip nsis"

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
