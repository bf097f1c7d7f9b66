# bash completion for picexe. The commands, each command's options and the
# cards of show --card are read from picexe's own --help, so that they never
# fall behind the program.

_picexe_options() {
    "$1" "$2" --help 2>/dev/null | grep -oE -- '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | tr -d ' ,' | sort -u
}

_picexe_commands() {
    "$1" --help 2>/dev/null | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }'
}

# The cards of `show --card`, as its help lists them (from the model's own
# table): the option's text, its lines joined, between "display:" and
# "(default".
_picexe_cards() {
    "$1" show --help 2>/dev/null | tr '\n' ' ' |
        sed -n 's/.*--card TEXT *The modelled display: *\([^(]*\)(default.*/\1/p' | tr -s ' ,' '  '
}

_picexe() {
    local cur prev program command i
    COMPREPLY=()
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"
    program="${COMP_WORDS[0]}"
    command=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ "${COMP_WORDS[i]}" != -* ]]; then
            command="${COMP_WORDS[i]}"
            break
        fi
    done

    if [[ -z "$command" ]]; then
        COMPREPLY=($(compgen -W "$(_picexe_commands "$program") --help --version" -- "$cur"))
        return
    fi

    # Values of the options that take one of a few words.
    case "$prev" in
        --bits) COMPREPLY=($(compgen -W "1 2 3 4 8" -- "$cur")); return ;;
        --dither) COMPREPLY=($(compgen -W "fs ordered none" -- "$cur")); return ;;
        --target) COMPREPLY=($(compgen -W "cga hercules ega vga16 vga svga" -- "$cur")); return ;;
        --fit) COMPREPLY=($(compgen -W "cga hercules ega vga svga" -- "$cur")); return ;;
        --place) COMPREPLY=($(compgen -W "center top-left" -- "$cur")); return ;;
        --card) COMPREPLY=($(compgen -W "$(_picexe_cards "$program")" -- "$cur")); return ;;
        --machine) COMPREPLY=($(compgen -W "hercules cga tandy pcjr ega vga vgaonly svga_s3 svga_et3000 svga_et4000 tseng svga_paradise paradise vesa_nolfb vesa vesa_oldvbe" -- "$cur")); return ;;
        -d|--directory|--frames) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        -o|--output|--screen|--final|--json|--screenshot) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        -j|--jobs|--width|--height|--ticks|--timeout|--creator|--background|--keys|--args|--resize) return ;;
    esac

    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$(_picexe_options "$program" "$command")" -- "$cur"))
        return
    fi
    case "$command" in
        make) COMPREPLY=($(compgen -f -X '!*.@(png|PNG|jpg|JPG|jpeg|JPEG|gif|GIF|webp|WEBP|tif|TIF|tiff|TIFF|bmp|BMP)' -- "$cur") $(compgen -d -- "$cur")) ;;
        sample) ;;
        *) COMPREPLY=($(compgen -f -X '!*.@(exe|EXE)' -- "$cur") $(compgen -d -- "$cur")) ;;
    esac
}

complete -F _picexe -o filenames picexe
