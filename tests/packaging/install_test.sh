#!/usr/bin/env bash
# What `cmake --install` gives another machine, case by case:
#   layout        with DESTDIR and a prefix: exactly the expected files, nothing of the tests,
#                 and a pkg-config file that names the prefix, not DESTDIR
#   cmake_package the example built with find_package(tarnwell) against the installed files
#   pkg_config    the example built with pkg-config against them
# The two builds must encipher like the installed program does, at any offset.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR LIBDIR ZSH_DIR WITH_MAN BUILD_TYPE CASE
set -euo pipefail
build=$1 source=$2 libdir=$3 zsh_dir=$4 with_man=$5 build_type=${6:-noconfig} case=$7

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL [$case]: $*" >&2; exit 1; }

install_into() {  # DESTDIR PREFIX
  DESTDIR=$1 cmake --install "$build" --prefix "$2" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
}

# The example's output must equal the installed program's batch output, whole and in a piece
# cut from the middle (offset 1000 of the file).
check_example() {  # PROGRAM EXAMPLE
  local program=$1 example=$2
  head -c 5000 /dev/urandom >"$work/PLAIN.BIN"
  (cd "$work" && "$program" /KW=C0FFEE42 /FI=PLAIN.BIN /FO=CIPHER.BIN >/dev/null) ||
    fail "the installed program failed"
  TARNWELL_KEYWORD=C0FFEE42 "$example" <"$work/PLAIN.BIN" >"$work/example.bin"
  cmp -s "$work/CIPHER.BIN" "$work/example.bin" || fail "example and program differ"
  tail -c +1001 "$work/PLAIN.BIN" | TARNWELL_KEYWORD=C0FFEE42 "$example" 1000 >"$work/piece.bin"
  cmp -s <(tail -c +1001 "$work/CIPHER.BIN") "$work/piece.bin" ||
    fail "the piece at offset 1000 differs from the program's bytes there"
  TARNWELL_KEYWORD=C0FFEE42 "$example" <"$work/example.bin" | cmp -s - "$work/PLAIN.BIN" ||
    fail "the example does not undo itself"
}

case $case in
layout)
  install_into "$work/dest" /opt/tw
  expected=(
    bin/tarnwell
    include/tarnwell/tarnwell.h
    include/tarnwell/version.h
    "$libdir/libtarnwell.a"
    "$libdir/cmake/tarnwell/tarnwellConfig.cmake"
    "$libdir/cmake/tarnwell/tarnwellConfigVersion.cmake"
    "$libdir/cmake/tarnwell/tarnwellTargets.cmake"
    "$libdir/cmake/tarnwell/tarnwellTargets-$build_type.cmake"
    "$libdir/pkgconfig/tarnwell.pc"
    share/bash-completion/completions/tarnwell
    share/doc/tarnwell/changelog.gz
    share/doc/tarnwell/copyright
    share/fish/vendor_completions.d/tarnwell.fish
    "$zsh_dir/_tarnwell"
  )
  [ "$with_man" = ON ] && expected+=(share/man/man1/tarnwell.1.gz)
  [ -z "$(find "$work/dest" -mindepth 1 -maxdepth 1 ! -name opt)" ] ||
    fail "files outside the prefix: $(ls "$work/dest")"
  diff <(printf '%s\n' "${expected[@]}" | sort) \
       <(cd "$work/dest/opt/tw" && find . -type f -printf '%P\n' | sort) >&2 ||
    fail "installed files differ from the expected list (< expected, > installed)"
  grep -qx 'prefix=/opt/tw' "$work/dest/opt/tw/$libdir/pkgconfig/tarnwell.pc" ||
    fail "tarnwell.pc does not name the prefix: $(head -n 1 "$work/dest/opt/tw/$libdir/pkgconfig/tarnwell.pc")"
  [ -x "$work/dest/opt/tw/bin/tarnwell" ] || fail "the program is not executable"
  if [ "$with_man" = ON ]; then
    gzip -t "$work/dest/opt/tw/share/man/man1/tarnwell.1.gz" || fail "the man page is not gzip"
  fi
  ;;
cmake_package)
  install_into "" "$work/prefix"
  cmake -S "$source/examples" -B "$work/example" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_BUILD_TYPE=Release >"$work/example.log" 2>&1 &&
    cmake --build "$work/example" >>"$work/example.log" 2>&1 ||
    { cat "$work/example.log" >&2; fail "the example does not build with find_package"; }
  check_example "$work/prefix/bin/tarnwell" "$work/example/stream_filter"
  ;;
pkg_config)
  install_into "" "$work/prefix"
  export PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig"
  pkg-config --exact-version="$(pkg-config --modversion tarnwell)" tarnwell ||
    fail "pkg-config does not find tarnwell"
  # shellcheck disable=SC2046  # the flags are words
  c++ -std=c++20 -Wall -Wextra -Werror -o "$work/stream_filter" "$source/examples/stream_filter.cpp" \
    $(pkg-config --cflags --libs tarnwell) || fail "the example does not build with pkg-config"
  check_example "$work/prefix/bin/tarnwell" "$work/stream_filter"
  ;;
*)
  fail "no such case"
  ;;
esac
echo "PASS [$case]"
