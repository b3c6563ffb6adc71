# bash completion for tarnwell
#
# The DOS switches come in their order, each once: /KW= first, then /FI= and /FO=, with or
# without blanks between them. The values of /FI= and /FO= are file names; the keyword is never
# completed, and after /FO= everything is the output name. A command line that starts with an
# option is the one for scripts: its options, their values, and file names.

# The options for scripts (kept in step with --help by a test); those after "|" take a file,
# those after "||" a value that is not completed.
_tarnwell_flags="-c --stdout --in-place -f --force -r --recursive -L --follow-links --strict
  --recover --check --all --dos-text -q --quiet -v --verbose -h --help -V --version"
_tarnwell_file_options="-k --keyword-file -o --output --output-dir --write --try-file"
_tarnwell_value_options="--keyword-fd --keyword-env -S --suffix -j --jobs --from --known --type
  --try --format"
# The kinds of file --recover knows, and the forms of its report.
_tarnwell_types="text pdf zip png gif jpeg elf pe dbf"
_tarnwell_formats="human tsv json"

# The switches in `text` (any case), in order, as one string such as "KWFI".
_tarnwell_switches_in() {
  local rest=${1^^} found=""
  while [[ $rest =~ /(KW|FI|FO)= ]]; do
    found+=${BASH_REMATCH[1]}
    rest=${rest#*"${BASH_REMATCH[0]}"}
  done
  echo "$found"
}

# Appends to COMPREPLY each file name that starts with `typed`, after `head`; a directory ends
# in a slash.
_tarnwell_add_files() {
  local head=$1 typed=$2 name
  while IFS= read -r name; do
    [[ -d $name ]] && name+=/
    COMPREPLY+=("$head$(printf '%q' "$name")")
  done < <(compgen -f -- "$typed")
}

# The switch that comes after those in `seen`, written in the case of `typed`.
_tarnwell_next_switch() {
  local seen=$1 typed=$2 next=""
  case $seen in
    "") next=/KW= ;;
    KW) next=/FI= ;;
    KWFI) next=/FO= ;;
  esac
  [[ $typed == *[a-z]* ]] && next=${next,,}
  echo "$next"
}

# The command line for scripts: `cur` is the word being completed, `words` those before it.
_tarnwell_script_line() {
  local cur=$1
  shift
  local prev=${*: -1} word
  for word in "$@"; do
    # After "--" every word is a file.
    [[ $word == -- ]] && { _tarnwell_add_files "" "$cur"; return; }
  done
  if [[ " $_tarnwell_file_options " == *" $prev "* ]]; then
    _tarnwell_add_files "" "$cur"
    return
  fi
  if [[ $prev == --keyword-env ]]; then
    mapfile -t COMPREPLY < <(compgen -v -- "$cur")
    return
  fi
  if [[ $prev == --type ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$_tarnwell_types" -- "$cur")
    return
  fi
  if [[ $prev == --format ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$_tarnwell_formats" -- "$cur")
    return
  fi
  [[ " $_tarnwell_value_options " == *" $prev "* ]] && return
  case $cur in
    --keyword-file=* | --output=* | --output-dir=* | --write=* | --try-file=*)
      _tarnwell_add_files "${cur%%=*}=" "${cur#*=}" ;;
    --keyword-env=*) mapfile -t COMPREPLY < <(compgen -P "${cur%%=*}=" -v -- "${cur#*=}") ;;
    --type=*) mapfile -t COMPREPLY < <(compgen -P "--type=" -W "$_tarnwell_types" -- "${cur#*=}") ;;
    --format=*)
      mapfile -t COMPREPLY < <(compgen -P "--format=" -W "$_tarnwell_formats" -- "${cur#*=}") ;;
    --*=*) ;;
    -*)
      mapfile -t COMPREPLY < <(compgen -W \
        "$_tarnwell_flags $_tarnwell_file_options $_tarnwell_value_options" -- "$cur")
      ;;
    *) _tarnwell_add_files "" "$cur" ;;
  esac
}

_tarnwell() {
  COMPREPLY=()
  # The words are read from the line itself, since bash splits them at '=' and ':'.
  local line=${COMP_LINE:0:COMP_POINT}
  line=${line#*[[:space:]]}
  local cur=${line##*[[:space:]]}
  local before=${line%"$cur"}
  local -a words
  read -ra words <<<"$before"
  if ((${#words[@]} == 0)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$_tarnwell_flags $_tarnwell_file_options \
      $_tarnwell_value_options" -- "$cur")
    _tarnwell_finish_reply "$cur"
    return 0
  fi
  case ${words[0]-} in
    --help | -h | --version | -V) return 0 ;;  # they take nothing after them
    -*)
      _tarnwell_script_line "$cur" "${words[@]}"
      _tarnwell_finish_reply "$cur"
      return 0
      ;;
  esac

  local seen
  seen=$(_tarnwell_switches_in "$before")
  [[ $seen == *FO* ]] && return 0

  # The last switch in the word being completed, and what follows it.
  local upper=${cur^^} head="" value=$cur switch=""
  if [[ $upper =~ ^(.*)(/(KW|FI|FO)=)([^=]*)$ ]]; then
    switch=${BASH_REMATCH[3]}
    head=${cur:0:${#BASH_REMATCH[1]}+4}
    value=${cur:${#head}}
    seen+=$(_tarnwell_switches_in "${BASH_REMATCH[1]}")
  fi

  case $switch in
    KW) return 0 ;;
    FI | FO)
      # Only in its place: /FI= after /KW=, /FO= after both.
      [[ $seen$switch == KWFI || $seen$switch == KWFIFO ]] && _tarnwell_add_files "$head" "$value"
      ;;
    "")
      if [[ $cur == /* || -z $cur ]]; then
        local next
        next=$(_tarnwell_next_switch "$seen" "$cur")
        [[ -n $next && ${next^^} == "${cur^^}"* ]] && COMPREPLY=("$next")
      fi
      ;;
  esac
  _tarnwell_finish_reply "$cur"
  return 0
}

# Fits the replies to what bash does with them.
_tarnwell_finish_reply() {
  local cur=$1
  ((${#COMPREPLY[@]})) || return 0
  # No blank after a switch that waits for its value, nor after a directory.
  if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == */ || ${COMPREPLY[0]} == *= ]]; then
    compopt -o nospace 2>/dev/null
  fi
  # bash replaces only what follows the last word-break character (such as '=') of the word.
  local i cut=0
  for ((i = 0; i < ${#cur}; i++)); do
    [[ $COMP_WORDBREAKS == *"${cur:i:1}"* ]] && cut=$((i + 1))
  done
  for i in "${!COMPREPLY[@]}"; do
    COMPREPLY[i]=${COMPREPLY[i]:cut}
  done
  return 0
}

complete -F _tarnwell tarnwell
