#!/usr/bin/env bash
# The Debian package on this machine, as a user gets it: lintian, dpkg -i, the installed
# program (--version, a batch round trip), its man page and bash completion, the example built
# against the installed library (find_package and pkg-config), then dpkg -r, which must leave
# none of the package's files behind. Runs as root.
# Usage: .ci/package_check.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "package check: FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }

installed() { dpkg-query -W -f='${Status}' tarnwell 2>/dev/null | grep -q "install ok installed"; }
installed && fail "tarnwell is installed already; this check installs and removes it"
[ -e /usr/bin/tarnwell ] && fail "/usr/bin/tarnwell exists and belongs to no package"

step "lintian"
# Every tag is shown, down to the pedantic ones; errors and warnings fail. (lintian also warns
# that it runs as root, which is not about the package.)
status=0
report=$(lintian --fail-on error,warning --pedantic --info "$deb" 2>&1) || status=$?
grep -v "privileges is not recommended" <<<"$report" || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-package.XXXXXX")
cleanup() {
  installed && dpkg -r tarnwell >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

step "dependencies, as dpkg-shlibdeps found them"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
for library in libc6 libncursesw6 libstdc++6 zlib1g liblzma5 libbz2-1.0 libmagic1; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
    fail "the package does not depend on $library"
done

step "dpkg -i"
dpkg -i "$deb" >/dev/null
installed || fail "dpkg -i did not install it"
dpkg -L tarnwell | sort >"$work/files"
version=$(dpkg-deb -f "$deb" Version)

step "tarnwell --version"
[ "$(command -v tarnwell)" = /usr/bin/tarnwell ] || fail "tarnwell is not /usr/bin/tarnwell on PATH"
[ "$(tarnwell --version)" = "tarnwell $version" ] ||
  fail "--version says '$(tarnwell --version)', the package is $version"

step "copyright and change log"
[ -f /usr/share/doc/tarnwell/copyright ] || fail "no copyright file"
zcat /usr/share/doc/tarnwell/changelog.gz | head -n 1 | grep -qF "tarnwell ($version)" ||
  fail "the change log's last entry is not for $version (packaging/changelog)"

step "a batch round trip"
cd "$work"
head -c 300000 /dev/urandom >PLAIN.BIN
tarnwell /KW=9E3779B9 /FI=PLAIN.BIN /FO=CIPHER.BIN </dev/null >/dev/null
tarnwell /kw=9e3779b9 /fi=cipher.bin /fo=BACK.BIN </dev/null >/dev/null
cmp -s PLAIN.BIN BACK.BIN || fail "deciphering did not give the file back"
cmp -s PLAIN.BIN CIPHER.BIN && fail "enciphering left the file as it was"
[ "$(stat -c %s CIPHER.BIN)" = 300000 ] || fail "the cipher text is not as long as the file"
KEY=9E3779B9 tarnwell --keyword-env KEY -q <PLAIN.BIN | cmp -s - CIPHER.BIN ||
  fail "the filter of the command line for scripts differs from the DOS road"

step "man -w tarnwell"
page=$(man -w tarnwell) || fail "man does not find tarnwell(1) (a dpkg path-exclude of /usr/share/man?)"
[ "$page" = /usr/share/man/man1/tarnwell.1.gz ] || fail "man finds $page"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$work/man.err"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man --warnings is not silent"; }

step "the completions, where each shell looks by default"
bash --norc --noprofile -c 'source /usr/share/bash-completion/bash_completion
  __load_completion tarnwell && complete -p tarnwell' | grep -q -- "-F _tarnwell tarnwell$" ||
  fail "bash-completion does not load the completion"
# shellcheck disable=SC2016  # zsh expands it
[ "$(HOME=$work zsh -f -c 'autoload -Uz compinit; compinit -u -d $HOME/.zcompdump
  print -r -- $_comps[tarnwell]')" = _tarnwell ] || fail "zsh's compinit does not find _tarnwell"
[ "$(HOME=$work fish -c 'complete -C "tarnwell /"')" = /KW= ] ||
  fail "fish does not find the completion"

step "the example, with find_package(tarnwell) and with pkg-config"
head -c 5000 /dev/urandom >SMALL.BIN
tarnwell /KW=9E3779B9 /FI=SMALL.BIN /FO=SMALL.ENC </dev/null >/dev/null
cmake -S "$source_dir/examples" -B example -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build example >/dev/null
# shellcheck disable=SC2046  # the flags are words
c++ -std=c++20 -o stream_filter_pc "$source_dir/examples/stream_filter.cpp" \
  $(pkg-config --cflags --libs tarnwell)
for example in example/stream_filter ./stream_filter_pc; do
  TARNWELL_KEYWORD=9E3779B9 "$example" <SMALL.BIN | cmp -s - SMALL.ENC ||
    fail "$example does not encipher as the program does"
done

step "dpkg -r"
cd /
dpkg -r tarnwell >/dev/null
installed && fail "dpkg -r left it installed"
left=()
while IFS= read -r path; do
  [ -f "$path" ] || [ -L "$path" ] && left+=("$path")
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "files left behind: ${left[*]}"
for dir in /usr/include/tarnwell /usr/share/doc/tarnwell /usr/lib/*/cmake/tarnwell; do
  [ ! -e "$dir" ] || fail "$dir left behind"
done
echo "package check: passed ($(wc -l <"$work/files") paths installed and removed)"
