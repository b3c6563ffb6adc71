#!/usr/bin/env bash
# The man page tarnwell(1) as the build makes it:
#   warnings      man --warnings and groff -ww have nothing to say about it
#   sections      it has every section a reader looks for
#   help_options  it and `tarnwell --help` name the same options and switches
# Usage: man_page_test.sh PAGE PROGRAM CASE
set -euo pipefail
page=$1 program=$2 case=$3
fail() { echo "FAIL [$case]: $*" >&2; exit 1; }
export LC_ALL=C.UTF-8 MANWIDTH=80

# The page as text, hyphens as typed: man renders "-" in UTF-8 as a hyphen sign otherwise.
rendered() { LC_ALL=C MANWIDTH=200 man -l "$page" 2>/dev/null | col -bx; }

# The page without the words of other programs: the recipes of EXAMPLES (its indented lines)
# pipe into age, iconv and tr, whose options are theirs. Of those lines only the commands that
# run tarnwell are kept.
tarnwell_words() {
  awk '/^[A-Z]/ { examples = ($0 == "EXAMPLES") }
    !examples || !/^        / { print; next }
    { n = split($0, command, /[|;]|&&/)
      for (i = 1; i <= n; i++) if (command[i] ~ /^ *tarnwell( |$)/) print command[i] }'
}

# The options and switches a text names: long options, short ones of one letter, and the DOS
# switches.
options_in() {
  grep -oE -- '--[a-z][a-z-]+|(^|[[:space:],|[(])-[a-zA-Z]([],|)[:space:]]|$)|/[A-Z]{2}=' |
    grep -oE -- '--[a-z][a-z-]+|-[a-zA-Z]|/[A-Z]{2}=' | sort -u
}

case $case in
warnings)
  errors=$( { man --warnings -l "$page" >/dev/null; } 2>&1)
  [ -z "$errors" ] || fail "man --warnings: $errors"
  errors=$(groff -ww -man -z "$page" 2>&1)
  [ -z "$errors" ] || fail "groff -ww: $errors"
  ;;
sections)
  text=$(rendered)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "INTERACTIVE PROGRAM" "FILES AND NAMES" \
    "EXIT STATUS" ENVIRONMENT SECURITY EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "no section $section"
  done
  for variable in TERM NO_COLOR LC_ALL; do
    grep -q "^ *$variable" <<<"$text" || fail "ENVIRONMENT does not name $variable"
  done
  grep -qi "not modern cryptography" <<<"$text" || fail "the page does not say what the cipher is not"
  ;;
help_options)
  from_help=$("$program" --help | options_in)
  from_page=$(rendered | tarnwell_words | options_in)
  missing=$(comm -23 <(echo "$from_help") <(echo "$from_page") | paste -sd ' ')
  [ -z "$missing" ] || fail "in --help but not in the man page (doc/tarnwell.1.scd): $missing"
  extra=$(comm -13 <(echo "$from_help") <(echo "$from_page") | paste -sd ' ')
  [ -z "$extra" ] || fail "in the man page (doc/tarnwell.1.scd) but not in --help: $extra"
  ;;
*)
  fail "no such case"
  ;;
esac
echo "PASS [$case]"
