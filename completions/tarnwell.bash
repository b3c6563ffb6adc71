# bash completion for tarnwell
#
# The DOS switches come in their order, each once: /KW= first, then /FI= and /FO=, with or
# without blanks between them. The values of /FI= and /FO= are file names; the keyword is never
# completed, and after /FO= everything is the output name. A command line that starts with an
# option completes options instead.

_tarnwell_options="--help -h --version"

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

_tarnwell() {
  COMPREPLY=()
  # The words are read from the line itself, since bash splits them at '=' and ':'.
  local line=${COMP_LINE:0:COMP_POINT}
  line=${line#*[[:space:]]}
  local cur=${line##*[[:space:]]}
  local before=${line%"$cur"}
  # --help and --version take nothing after them.
  [[ $before == -* ]] && return 0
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
      if [[ -z $seen && -z $before && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$_tarnwell_options" -- "$cur"))
      elif [[ $cur == /* || -z $cur ]]; then
        local next
        next=$(_tarnwell_next_switch "$seen" "$cur")
        [[ -n $next && ${next^^} == "${cur^^}"* ]] && COMPREPLY=("$next")
      fi
      ;;
  esac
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
