# Sourced by `zsh -f` with $dir (the folder of _tarnwell) and $lines (command lines). Types each
# line into an interactive zsh on a pseudo-terminal, presses Tab, and prints the matches the
# completion system offers: one line per command line, the words sorted and "|"-joined, a
# directory with its slash.
zmodload zsh/zpty
setopt extendedglob
zpty z zsh -f -i
zpty -w z "PS1= PROMPT= RPROMPT=; fpath=($dir \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "bindkey '^I' complete-word; compprefuncs=(_capture_setup)"
# Every match added is printed between markers; _main_complete empties both hook lists after
# each use, so each hook sets up the other again.
zpty -w z '_capture_setup() { comppostfuncs=(_capture_done); compadd() {
  builtin compadd "$@"; [[ -n ${(M)@:#-[OAD]*} ]] && return; local -a h; builtin compadd -O h "$@"
  local m; for m in $h; do [[ -d $m && $m != */ ]] && m+=/; print -r -- "<<$IPREFIX$m>>"; done; }; }'
zpty -w z '_capture_done() { compprefuncs=(_capture_setup); print -r -- "<<""END>>";
  compstate[insert]=; compstate[list]=; }'
zpty -w z "print -r -- '<<''READY>>'"
zpty -r z out '*<<READY>>*'
for line in $lines; do
  zpty -n -w z "$line"$'\t'
  hits=()
  while zpty -r z out; do
    [[ $out == *'<<END>>'* ]] && break
    [[ $out == (#b)*'<<'(*)'>>'* ]] && hits+=$match[1]
  done
  zpty -n -w z $'\C-a\C-k'
  print -r -- ${(j:|:)${(ou)hits}}
done
zpty -d z
