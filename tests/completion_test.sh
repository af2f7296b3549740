#!/usr/bin/env bash
# Loads the generated bash completion in a plain bash, or after
# bash-completion's own script when one is given, and checks what it offers
# for a few command lines, in a folder of files of several kinds. TABLES is
# the folder where the build dumped the tools' tables (options.json,
# material-names.txt): what each tool's options and arguments are is read
# from there, not written here again.
#
#   completion_test.sh COMPLETION_SCRIPT TABLES [BASH_COMPLETION_SCRIPT]
set -u
script=$(realpath "$1")
tables=$(realpath "$2")
if [ $# -gt 2 ]; then
    [ -f "$3" ] || { echo "no bash-completion at $3"; exit 77; }
    # shellcheck source=/dev/null
    source "$3" || exit 1
    declare -F _init_completion >/dev/null || { echo "$3 defines no _init_completion"; exit 1; }
fi
# One line per tool: its name, its options as LETTER:VALUE:KIND words, a
# "|" and the kinds of its arguments.
mapfile -t tool_lines < <(python3 -c '
import json, sys
for tool, table in json.load(open(sys.argv[1])).items():
    options = " ".join(f"{o['"'"'letter'"'"']}:{o['"'"'value'"'"']}:{o['"'"'kind'"'"']}" for o in table["options"])
    print(tool, options, "|", " ".join(a["kind"] for a in table["operands"]))
' "$tables/options.json") || exit 1
[ ${#tool_lines[@]} -gt 0 ] || { echo "no tools in $tables/options.json"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir models 'two words' scans.off
touch cube.wrl CUBE2.WRL notes.txt cube.wrl.off model.off face.png photo.JPG \
    models/inner.wrl models/inner.txt
# shellcheck source=/dev/null
source "$script" || exit 1

failures=0

# expect EXPECTED WORD...: completes the last WORD of the command line and
# compares the offers, sorted, with EXPECTED (one offer a line).
expect() {
    local expected=$1
    shift
    local registration function
    if ! registration=$(complete -p "$1" 2>/dev/null); then
        echo "FAIL: no completion registered for $1"
        failures=$((failures + 1))
        return
    fi
    function=${registration##*-F }
    function=${function%% *}
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE=${line:-"$*"}
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
    expected=$(printf '%s\n' "$expected" | LC_ALL=C sort)
    if [ "$got" != "$expected" ]; then
        echo "FAIL: $* <TAB>"
        diff <(echo "$expected") <(echo "$got") | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok: $* <TAB>"
    fi
}

glass=$(printf 'Glass%02d\n' {0..34})
folders=$(printf '%s\n' models scans.off 'two words')
wrl_and_folders=$(printf '%s\n' CUBE2.WRL cube.wrl "$folders")

# Material names, in any case, with the images and folders for the value of
# -f, -c and -v; none for the scale.
expect "$glass" skinwrap -f Gl
expect "$glass" skinwrap -f gl
expect "$glass" skinwrap -o -f GLASS
expect "$(printf '%s\n' Gold Gold1 Gold2 Gold3)" skinwrap -s 2 -c gold
expect "$(printf '%s\n' RedAlloy RedMetal RedMetallicAlloy RedPlastic RedRubber)" skinwrap -f x.png -v rEd
expect face.png skinwrap -f f
expect "$(printf '%s\n' photo.JPG PlasticBlue Pearl)" skinwrap -c p
expect "" skinwrap -s ''
# The option's value is taken whatever it looks like, so "-c" here is the
# face material, and the word after it a model again.
expect "$wrl_and_folders" skinwrap -f -c ''

# Each tool as its table says: "-" offers its options (none for an option
# that is its own value, and none where the tool reads no options); after
# each option and its value the first argument is completed; then each
# argument offers what its kind is, folders only for an output, nothing for
# a number, and nothing after the last.
offers_for() {
    case $1 in
        vrml) printf '%s\n' "$wrl_and_folders" ;;
        off) printf '%s\n' cube.wrl.off model.off "$folders" ;;
        output) printf '%s\n' "$folders" ;;
    esac
}
word_for() {
    case $1 in
        vrml) echo cube.wrl ;; off) echo model.off ;; output) echo out.txt ;; *) echo 1 ;;
    esac
}
value_for() {
    case $1 in
        material) echo Gold ;; integer) echo 2 ;; *) echo 1.5 ;;
    esac
}
for tool_line in "${tool_lines[@]}"; do
    read -r tool rest <<<"$tool_line"
    option_words=${rest%%|*}
    read -ra kinds <<<"${rest#*|}"
    offered=""
    for option in $option_words; do
        IFS=: read -r letter value kind <<<"$option"
        case $value in
            none) offered+="-$letter"$'\n'; expect "$(offers_for "${kinds[0]}")" "$tool" "-$letter" '' ;;
            next) offered+="-$letter"$'\n'; expect "$(offers_for "${kinds[0]}")" "$tool" "-$letter" "$(value_for "$kind")" '' ;;
            rest) expect "$(offers_for "${kinds[0]}")" "$tool" "-$(value_for "$kind")" '' ;;
        esac
    done
    expect "${offered%$'\n'}" "$tool" -
    before=()
    for kind in "${kinds[@]}"; do
        expect "$(offers_for "$kind")" "$tool" "${before[@]}" ''
        before+=("$(word_for "$kind")")
    done
    expect "" "$tool" "${before[@]}" ''
done

# Options where an option may stand, and the files each tool reads, with
# folders; outputs get folders only.
expect "$wrl_and_folders" skinwrap -f Gold ''
expect "" skinwrap -f Gold cube.wrl -
expect "$folders" skinwrap -f Gold cube.wrl ''
expect "$(printf '%s\n' -o)" meshport -r -o
expect "$wrl_and_folders" meshport -o ''
expect cube.wrl meshport -o -r cu
expect models/inner.wrl meshport models/
expect "$wrl_and_folders" huecarry ''
expect "$wrl_and_folders" huecarry cube.wrl ''
expect "$folders" huecarry cube.wrl cube.wrl ''
expect "" huecarry cube.wrl cube.wrl out.wrl ''
# huecarry takes no options: a first word with "-" is the source.
expect "$folders" huecarry -x.wrl cube.wrl ''
expect "$wrl_and_folders" facetblend -1.5 ''
expect "$(printf '%s\n' cube.wrl.off model.off "$folders")" apexgauge ''
expect "$(printf '%s\n' model.off models)" apexgauge -v m
expect "" apexgauge model.off ''

# After a redirection every file and folder is offered, whatever the tool
# reads; the redirection and its target are no argument of the tool.
everything=$(printf '%s\n' CUBE2.WRL cube.wrl cube.wrl.off face.png model.off notes.txt photo.JPG "$folders")
expect "$everything" apexgauge model.off 0 1 2 '>' ''
expect notes.txt apexgauge model.off 0 1 2 '>' no
expect "$everything" meshport -o cube.wrl '<' ''
expect "$wrl_and_folders" meshport '>' log.txt -o ''
expect "$folders" huecarry cube.wrl '2>' err.txt cube.wrl ''
expect "" apexgauge '>' out.txt model.off 0 1 2 ''

# bash splits a URL at its ":"; bash-completion joins the pieces again, so
# the word after the URL is the model. (A plain bash sees the pieces.)
if declare -F _init_completion >/dev/null; then
    line="skinwrap -f http://example.org/a.png " expect "$wrl_and_folders" skinwrap -f http : //example.org/a.png ''
fi

# Every built-in material of the table is offered for an empty value, once
# (in an empty folder, so nothing else is offered).
mkdir empty
offers=$(cd empty && COMP_WORDS=(skinwrap -f '') COMP_CWORD=2 COMP_LINE='skinwrap -f ' COMP_POINT=12 &&
    _polytools_complete skinwrap '' -f && printf '%s\n' "${COMPREPLY[@]}")
count=$(printf '%s\n' "$offers" | grep -c .)
if [ "$count" -ne 498 ] || [ "$offers" != "$(cat "$tables/material-names.txt")" ]; then
    echo "FAIL: skinwrap -f offers $count material names, not the 498 of the table in its order"
    failures=$((failures + 1))
else
    echo "ok: skinwrap -f '' offers the 498 material names"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures completion checks failed"
    exit 1
fi
echo "all completion checks passed"
