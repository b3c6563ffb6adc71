# fish completion for tarnwell
#
# The DOS switches come in their order, each once: /KW= first, then /FI= and /FO=, with or
# without blanks between them. The values of /FI= and /FO= are file names; the keyword is never
# completed, and after /FO= everything is the output name. A command line that starts with an
# option is the one for scripts: its options, their values, and file names.

# The switches in the arguments (any case), in order, as one string such as "KWFI".
function __tarnwell_switches_in
    string upper -- $argv | string match -ar '/(?:KW|FI|FO)=' | string sub -s 2 -l 2 | string join ''
end

# Whether the command line is the one for scripts: its first argument is an option other than
# --help, -h, --version and -V (which take nothing after them), or the first is being typed as
# one.
function __tarnwell_script_line
    set -l before (commandline -opc)
    if not set -q before[2]
        string match -q -- '-*' (commandline -ct)
        return
    end
    string match -q -- '-*' $before[2]; and not contains -- $before[2] --help -h --version -V
end

# The DOS switches, and the first word.
function __tarnwell_complete
    set -l before (commandline -opc)
    set -e before[1]
    set -l cur (commandline -ct)
    string match -q -- '-*' "$before[1]"; and return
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

    string match -q -- '-*' $cur; and return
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

# The options for scripts, as --help lists them (kept in step by a test).
set -l script __tarnwell_script_line
complete -c tarnwell -n "$script" -F
complete -c tarnwell -n "$script" -s k -l keyword-file -r -F -d 'read the keyword from the first line of FILE'
complete -c tarnwell -n "$script" -l keyword-fd -x -d 'read the keyword from the first line of descriptor N'
complete -c tarnwell -n "$script" -l keyword-env -x -a '(set -n)' -d 'take the keyword from environment variable VAR'
complete -c tarnwell -n "$script" -s o -l output -r -F -d 'write the result of the one input to OUTPUT'
complete -c tarnwell -n "$script" -s c -l stdout -d 'write the results to standard output'
complete -c tarnwell -n "$script" -s S -l suffix -x -d 'write FILE to FILE+SUFFIX, or back'
complete -c tarnwell -n "$script" -l in-place -d 'replace each file safely by its result'
complete -c tarnwell -n "$script" -l output-dir -r -F -d 'write each result to DIR, the folders mirrored'
complete -c tarnwell -n "$script" -s f -l force -d 'overwrite existing outputs'
complete -c tarnwell -n "$script" -s r -l recursive -d 'transform the files in directories and below'
complete -c tarnwell -n "$script" -s L -l follow-links -d 'with -r, follow symbolic links'
complete -c tarnwell -n "$script" -s j -l jobs -x -d 'transform up to N files at once'
complete -c tarnwell -n "$script" -l from -x -d 'start at byte N of the stream'
complete -c tarnwell -n "$script" -l strict -d 'refuse a keyword that is not 8 hexadecimal characters'
complete -c tarnwell -n "$script" -l recover -d 'find the keyword of each FILE from the file alone'
complete -c tarnwell -n "$script" -l check -d 'say what each FILE is, changing nothing'
complete -c tarnwell -n "$script" -l try -x -d 'with --recover or --check, a keyword to try first'
complete -c tarnwell -n "$script" -l try-file -r -F -d 'with --recover or --check, keywords to try first'
complete -c tarnwell -n "$script" -l known -x -d 'with --recover, plain bytes known at OFFSET'
complete -c tarnwell -n "$script" -l type -x -a 'text pdf zip png gif jpeg elf pe dbf' -d 'with --recover, this kind of file only'
complete -c tarnwell -n "$script" -l write -r -F -d 'with --recover, the same as -o OUT'
complete -c tarnwell -n "$script" -l all -d 'with --recover, every keyword that verifies'
complete -c tarnwell -n "$script" -l format -x -a 'human tsv json' -d 'with --recover or --check, the form of the report'
complete -c tarnwell -n "$script" -l dos-text -d 'with --recover, a text found written in UTF-8'
complete -c tarnwell -n "$script" -s q -l quiet -d 'no progress bar and no warnings'
complete -c tarnwell -n "$script" -s v -l verbose -d 'a line for each file done'
complete -c tarnwell -n "$script" -s h -l help -d 'show the usage'
complete -c tarnwell -n "$script" -s V -l version -d 'show the version'
