#!/usr/bin/env bash
# Installs the Debian packages that are missing, when we may. These lists are the ones the
# README points to.
#   setup.sh run      what the program needs to build and run (make run)
#   setup.sh package  that, and what the man page and the Debian package need (make install,
#                     make deb)
#   setup.sh test     all of that, and what the tests, the benchmarks and the fuzz targets need
#                     (make test)
set -euo pipefail

# The keyword search links zlib, liblzma, libbz2, libwebp and libmagic (whose database it reads
# at run time from libmagic-mgc, which libmagic-dev brings).
run_packages=(g++ cmake make pkg-config libncurses-dev zlib1g-dev liblzma-dev libbz2-dev
              libwebp-dev libmagic-dev)
package_packages=(scdoc dpkg-dev lintian)
# The recovery's tests on real files (tests/recover/real_files.sh) take some as these packages
# ship them and make the rest with their tools.
real_file_packages=(shared-mime-info clamav-testfiles python3-docx python3-docutils
                    libhamcrest-java gzip debconf cmake-data alsa-utils sound-theme-freedesktop
                    fonts-dejavu-core fonts-cantarell fonts-wine coreutils memtest86+ netpbm
                    libjpeg-turbo-progs webp lame flac abcmidi bzip2 xz-utils tar arj sqlite3
                    shapelib fasm)
test_packages=(libgtest-dev libgmock-dev googletest libbenchmark-dev tmux clang time openssl
               strace man-db groff-base bash-completion zsh fish shellcheck clang-format
               clang-tidy age acl attr "${real_file_packages[@]}")

mode=${1:-test}
case "$mode" in
  run) wanted=("${run_packages[@]}") ;;
  package) wanted=("${run_packages[@]}" "${package_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 run|package|test" >&2; exit 2 ;;
esac

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

sudo_or_fail() {
  if [ "$(id -u)" -eq 0 ]; then
    sudo=""
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo="sudo"
  else
    echo "setup: run as root (or with sudo) to install them: apt-get install $*" >&2
    exit 1
  fi
}

lists_updated=no
update_lists() {
  [ "$lists_updated" = yes ] && return 0
  $sudo apt-get update -qq </dev/null
  lists_updated=yes
}

install_missing() {
  local missing=() p
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "setup: missing Debian packages: ${missing[*]}" >&2
  sudo_or_fail "${missing[@]}"
  export DEBIAN_FRONTEND=noninteractive
  update_lists
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

known_package() {
  apt-cache show --no-all-versions "$1" >/dev/null 2>&1
}

# The sanitizer and libFuzzer runtime of the installed clang. Its package is named for clang's
# major version; releases before 15 kept it in libclang-common-N-dev.
clang_runtime_package() {
  local major
  major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  [ -n "$major" ] || { echo "setup: cannot read clang's version" >&2; exit 1; }
  if known_package "libclang-rt-$major-dev" || installed "libclang-rt-$major-dev"; then
    echo "libclang-rt-$major-dev"
  else
    echo "libclang-common-$major-dev"
  fi
}

install_missing "${wanted[@]}"
if [ "$mode" = test ]; then
  runtime=$(clang_runtime_package)
  if ! installed "$runtime" && ! known_package "$runtime"; then
    sudo_or_fail "$runtime"
    update_lists
    runtime=$(clang_runtime_package)
  fi
  install_missing "$runtime"
fi
