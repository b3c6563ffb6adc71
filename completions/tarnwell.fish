# fish completion for tarnwell
#
# The DOS switches come in their order, each once: /KW= first, then /FI= and /FO=, with or
# without blanks between them. The values of /FI= and /FO= are file names; the keyword is never
# completed, and after /FO= everything is the output name. A command line that starts with an
# option completes options instead.

# The switches in the arguments (any case), in order, as one string such as "KWFI".
function __tarnwell_switches_in
    string upper -- $argv | string match -ar '/(?:KW|FI|FO)=' | string sub -s 2 -l 2 | string join ''
end

function __tarnwell_complete
    set -l before (commandline -opc)
    set -e before[1]
    set -l cur (commandline -ct)
    # --help and --version take nothing after them.
    if set -q before[1]; and string match -q -- '-*' $before[1]
        return
    end
    set -l seen "$(__tarnwell_switches_in $before)"

    # The last switch in this word: when it is /FI= or /FO= in its place, complete its value.
    set -l parts (string match -ri -- '^(.*/(kw|fi|fo)=)([^=]*)$' $cur)
    if set -q parts[1]
        set -l head $parts[2]
        set -l switch (string upper -- $parts[3])
        set -l inword (__tarnwell_switches_in (string sub -e -4 -- $head))
        if test $switch != KW; and contains -- "$seen$inword$switch" KWFI KWFIFO
            for path in (__fish_complete_path "$parts[4]")
                echo $head$path
            end
        end
        return
    end
    string match -q '*FO*' -- $seen; and return

    if test -z "$seen"; and not set -q before[1]; and string match -q -- '-*' $cur
        printf '%s\t%s\n' --help 'print a short usage text' -h 'print a short usage text' \
            --version 'print the version'
        return
    end
    set -l next
    switch $seen
        case ''
            set next /KW=
        case KW
            set next /FI=
        case KWFI
            set next /FO=
        case '*'
            return
    end
    string match -qr '[a-z]' -- $cur; and set next (string lower -- $next)
    echo $next
end

complete -c tarnwell -f -a '(__tarnwell_complete)'
