#!/usr/bin/env bash
# The shell completions as installed: each shell finds tarnwell's completion where it looks,
# completes the same command lines alike (the DOS switches in their order, file names after
# /FI= and /FO=, never the keyword; options, their values and files on the command line for
# scripts), and offers exactly the options that `tarnwell --help` lists.
# Usage: completion_test.sh BUILD_DIR PROGRAM bash|fish|zsh
set -euo pipefail
build=$1 program=$2 shell=$3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL [$shell]: $*" >&2; exit 1; }
command -v "$shell" >/dev/null || { echo "SKIP [$shell]: not installed"; exit 77; }
export LC_ALL=C  # one order of words for every shell and sort

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir -p "$work/files/sub" && cd "$work/files"
touch REPORT.TXT report.enc "my file"

# command line -> the words it completes to, "|"-separated and sorted; "" for none. Bash
# quotes a blank in a name; fish does not.
cases=(
  "tarnwell "                                  "/KW="
  "tarnwell /k"                                "/kw="
  "tarnwell --v"                               "--verbose|--version"
  "tarnwell /KW="                              ""
  "tarnwell /KW=A1B"                           ""
  "tarnwell /KW=A1B2C3D4 "                     "/FI="
  "tarnwell /kw=a1b2c3d4 /f"                   "/fi="
  "tarnwell /KW=A1B2C3D4 /FI=re"               "/FI=report.enc"
  "tarnwell /KW=A1B2C3D4 /FI=my"               "/FI=my@file"
  "tarnwell /KW=A1B2C3D4 /FI=su"               "/FI=sub/"
  "tarnwell /KW=A1B2C3D4 /FI=REPORT.TXT "      "/FO="
  "tarnwell /KW=A1B2C3D4 /FI=REPORT.TXT /FO=R" "/FO=REPORT.TXT"
  "tarnwell /KW=A1B2C3D4/FI=REPORT.TXT/FO=R"   "/KW=A1B2C3D4/FI=REPORT.TXT/FO=REPORT.TXT"
  "tarnwell /FI="                              ""
  "tarnwell /KW=A1B2C3D4 /FO="                 ""
  "tarnwell /KW=A1B2C3D4 /FI=A /FO=B "         ""
  "tarnwell --help "                           ""
  "tarnwell --help -"                          ""
  "tarnwell -k "                               "REPORT.TXT|my@file|report.enc|sub/"
  "tarnwell -k kw -c my"                       "my@file"
  "tarnwell -k kw -o su"                       "sub/"
  "tarnwell -k kw -j "                         ""
  "tarnwell -k kw -- -"                        ""
  "tarnwell --recover --type p"                "pdf|pe|png"
  "tarnwell --recover --write su"              "sub/"
  "tarnwell --recover --format j"              "json"
  "tarnwell --recover --output-dir su"         "sub/"
  "tarnwell --check --try-file my"             "my@file"
)

# The options of --help: long ones, and short ones of one letter.
help=$("$program" --help)
mapfile -t help_long < <(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u)
mapfile -t help_short < <(grep -oE -- '(^|[[:space:],])-[a-zA-Z]([,[:space:]]|$)' <<<"$help" |
  grep -oE -- '-[a-zA-Z]' | sort -u)
cases+=("tarnwell --" "$(printf '%s\n' "${help_long[@]}" | sort | paste -sd '|')")
cases+=("tarnwell -" "$(printf '%s\n' "${help_long[@]}" "${help_short[@]}" | sort | paste -sd '|')")

# Prints the completions of each case's line, one case a line, as "|"-joined sorted words.
complete_with_bash() {
  local completions=$work/prefix/share/bash-completion/completions/tarnwell
  [ -f "$completions" ] || fail "not installed where bash-completion looks"
  # bash-completion's own loader must find it under the prefix's share folder.
  XDG_DATA_DIRS=$work/prefix/share bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion tarnwell
    complete -p tarnwell >&2
    complete -p tarnwell | grep -q -- "-F _tarnwell tarnwell$" || exit 3
    for line in "$@"; do
      COMP_LINE=$line COMP_POINT=${#line}
      _tarnwell
      # What bash puts in place of the word after its last break character, put back in front.
      cur=${line##* } cut=0
      for ((i = 0; i < ${#cur}; i++)); do
        [[ $COMP_WORDBREAKS == *"${cur:i:1}"* ]] && cut=$((i + 1))
      done
      words=()
      for reply in "${COMPREPLY[@]}"; do
        words+=("${cur:0:cut}${reply//\\ /@}")
      done
      printf "%s\n" "${words[@]}" | sort | paste -sd "|"
    done' completion "${lines[@]}" || fail "bash-completion does not load it (or it failed)"
}

complete_with_fish() {
  local completions=$work/prefix/share/fish/vendor_completions.d/tarnwell.fish
  [ -f "$completions" ] || fail "not installed where fish looks"
  # shellcheck disable=SC2016  # the script is fish's: it expands $argv and $line itself
  HOME=$work fish --no-config -c '
    source $argv[1]
    for line in $argv[2..-1]
      complete -C"$line" | string replace -r "\t.*" "" | string replace -a " " "@" | sort |
        paste -sd "|"
    end' "$completions" "${lines[@]}" || fail "fish failed"
}

# zsh: compinit must find the function in the installed folder and bind it to tarnwell; the
# lines are then completed by zsh itself on a pseudo-terminal.
complete_with_zsh() {
  local dir=$work/prefix/share/zsh/site-functions
  [ -f "$dir/_tarnwell" ] || dir=$work/prefix/share/zsh/vendor-completions
  [ -f "$dir/_tarnwell" ] || fail "not installed where zsh looks"
  HOME=$work zsh -f -c '
    fpath=("$1" $fpath)
    autoload -Uz compinit && compinit -u -d "$HOME/.zcompdump"
    [[ $_comps[tarnwell] == _tarnwell ]] || { print -u2 "bound to: $_comps[tarnwell]"; exit 1 }' \
    zsh "$dir" || fail "compinit does not bind _tarnwell to tarnwell"
  # shellcheck disable=SC2016  # the script is zsh's: it expands its arguments itself
  HOME=$work timeout 60 zsh -f -c 'dir=$1 capture=$2; shift 2; lines=("$@"); source $capture' \
    zsh "$dir" "$here/zsh_capture.zsh" "${lines[@]}" | sed 's/\\ /@/g' || fail "zsh failed"
}

lines=() expected=()
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  lines+=("${cases[i]}")
  expected+=("${cases[i + 1]}")
done

case $shell in
bash)
  got=$(complete_with_bash)
  ;;
fish)
  got=$(complete_with_fish)
  ;;
zsh)
  got=$(complete_with_zsh)
  ;;
*)
  fail "no such shell"
  ;;
esac
mapfile -t got_lines <<<"$got"
failures=0
for i in "${!lines[@]}"; do
  if [ "${got_lines[i]-}" != "${expected[i]}" ]; then
    echo "FAIL [$shell] (completions/): '${lines[i]}' completes to '${got_lines[i]-}', expected '${expected[i]}'" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "PASS [$shell]"
