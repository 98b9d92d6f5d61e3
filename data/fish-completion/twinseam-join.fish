# Fish completion for twinseam-join: commands, the options that apply to each, their values,
# and pictures.

# Prints the command: search, compose, join (a picture came first) or none (no word yet).
function __twinseam_join_command
    set -l words (commandline -opc)
    set -e words[1]
    set -l skip 0
    for word in $words
        if test $skip = 1
            set skip 0
            continue
        end
        switch $word
            case --
                break
            case '--*=*'
            case -o --output --format --files-from --exclude-color --background --range1 \
                --range2 --min-pixels --max-hits --offset --margin --top -j --threads
                set skip 1
            case '-?*'
            case search compose
                echo $word
                return
            case '*'
                echo join
                return
        end
    end
    echo none
end

function __twinseam_join_is
    contains -- (__twinseam_join_command) $argv
end

# Pictures, and folders to find them in, rather than every file.
complete -c twinseam-join -f
function __twinseam_join_pictures
    set -l files (complete -C "__fish_command_without_completions "(commandline -ct))
    string match -ri -- '.*(\.png|\.bmp|/)$' $files
end
complete -c twinseam-join -a '(__twinseam_join_pictures)'
complete -c twinseam-join -n '__twinseam_join_is none' -a 'search compose' -d Command
complete -c twinseam-join -n '__twinseam_join_is none' -l version -d 'Show the version'
complete -c twinseam-join -s h -l help -d 'Show the help'
complete -c twinseam-join -s q -l quiet -d 'No notes and no progress, only errors'
complete -c twinseam-join -l exclude-color -x -d 'Leave this colour out (R,G,B or #RRGGBB)'
complete -c twinseam-join -s j -l threads -x -d 'Use N threads'
complete -c twinseam-join -l files-from -r -F -d 'Also the pictures named in FILE'
complete -c twinseam-join -s 0 -l null -d 'The names in the list end in NUL'

set -l match 'not __twinseam_join_is compose'
complete -c twinseam-join -n $match -l range1 -x -d 'Compare only this part of PIC1: L,T,R,B'
complete -c twinseam-join -n $match -l range2 -x -d 'Compare only this part of PIC2: L,T,R,B'
complete -c twinseam-join -n $match -l min-pixels -x -d 'Require an overlap of more than N pixels'
complete -c twinseam-join -n $match -l exclude-full -d 'Drop offsets where one lies inside the other'
complete -c twinseam-join -n '__twinseam_join_is search' -l max-hits -x -d 'List at most N offsets'
complete -c twinseam-join -n '__twinseam_join_is search' -l ranked -d 'The strongest offsets first'
complete -c twinseam-join -n 'not __twinseam_join_is compose' -l json -d 'JSON, or --json=FILE'

set -l render 'not __twinseam_join_is search'
complete -c twinseam-join -n $render -s o -l output -r -F -d 'Write the composite to OUT'
complete -c twinseam-join -n $render -l format -x -a 'png bmp' -d 'The output format'
complete -c twinseam-join -n $render -l margin -x -d 'Border around the composite, 0 to 9999'
complete -c twinseam-join -n $render -l background -x -d 'Colour of the margin (R,G,B or #RRGGBB)'
complete -c twinseam-join -n $render -l transparent -d 'Leave out pixels of the exclusion colour'
complete -c twinseam-join -n $render -l alpha -d 'Write uncovered pixels transparent (PNG)'
complete -c twinseam-join -n '__twinseam_join_is compose' -l offset -x -d 'Where PIC2 goes: X,Y'
complete -c twinseam-join -n '__twinseam_join_is compose' -l top -x -a '1 2' -d 'Picture on top'
complete -c twinseam-join -n '__twinseam_join_is none join' -l top -x -a 'first last' \
    -d 'Placed picture on top'
complete -c twinseam-join -n '__twinseam_join_is none join' -l in-order -d 'Join in the order given'
complete -c twinseam-join -n '__twinseam_join_is none join' -l keep-going \
    -d 'Write the largest group that could be placed'
complete -c twinseam-join -n '__twinseam_join_is none join' -l no-frame \
    -d 'Look for no frame in window captures'
complete -c twinseam-join -n '__twinseam_join_is none join' -l keep-frame \
    -d 'Keep the frame of window captures once'
complete -c twinseam-join -n '__twinseam_join_is none join' -l report -d 'Print where each went'
