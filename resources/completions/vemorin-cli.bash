# bash completion for vemorin-cli                                    -*- shell-script -*-

_vemorin_cli()
{
    local cur prev words cword
    _init_completion -s || return

    case $prev in
        -m | --database | -o | --output | -T | --files-from | --check-database | --compile-database | --compare-database | --options-file | --from-walk)
            _filedir
            return
            ;;
        -f | --format)
            COMPREPLY=($(compgen -W 'file json jsonl tsv text csv xml html rtf' -- "$cur"))
            return
            ;;
        --pe-report)
            # The last kind of the comma-separated list, in any case, after an optional "-".
            local done=${cur%"${cur##*,}"} last=${cur##*,} sign= kind
            [[ $last == -* ]] && sign=- last=${last#-}
            COMPREPLY=()
            for kind in all Version Manifest Unknown Icon Cursor AnimatedIcon AnimatedIconCursor Menu Dialog \
                String Font Accelerator MessageTable Html Ribbon Registry MUI TypeLib; do
                [[ ${kind,,} == "${last,,}"* ]] && COMPREPLY+=("$done$sign$kind")
            done
            compopt -o nospace 2>/dev/null
            return
            ;;
        -j | --engines | -x | --exclude)
            return
            ;;
    esac

    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-a --all-matches -r --subdirectories
            -R --no-subdirectories -p --pe-resources -P --no-pe-resources --pe-report --use-options
            --options-file -z --archives --check-text
            --no-follow -x --exclude -T --files-from -0 --null -m --database
            -j --engines --mime --mismatch -b --brief -i --mime-type --mime-encoding
            --extension -f --format -o --output -l --list-database --check-database
            --compile-database --compare-database --print-walk --from-walk -S --no-sandbox -h --help -V --version' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    _filedir
} &&
    complete -F _vemorin_cli vemorin-cli

# ex: filetype=sh
