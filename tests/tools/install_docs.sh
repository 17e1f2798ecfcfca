#!/usr/bin/env bash
# Installs the tool's documentation component into a scratch prefix and
# checks it: a man page per command that man renders and that names every
# option of the command's --help, and bash, zsh and fish completions (bash's
# run on a few command lines).
#   install_docs.sh BUILD_DIR TOOL PREFIX
set -euo pipefail
build=$1 tool=$2 prefix=$3
export LC_ALL=C MANWIDTH=80
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! command -v help2man >/dev/null; then
  echo "help2man is not installed: no man pages to check" >&2
  exit 77
fi
rm -rf "$prefix"
cmake --install "$build" --component zelvrml_docs --prefix "$prefix" >/dev/null

man1=$prefix/share/man/man1
for command in "" info check convert render gallery; do
  page=$man1/zelvrml${command:+-$command}.1
  [[ -s $page ]] || fail "no man page $page"
  text=$(man -l "$page" 2>&1) || fail "man -l $page: $text"
  grep -q "^NAME" <<<"$text" || fail "$page has no NAME section"
  grep -q "zelvrml${command:+-$command} - " <<<"$text" || fail "$page is not named after its command"
  # Every option of the help is in the page (roff writes '-' as '\-', but
  # not in the synopsis).
  help=$("$tool" ${command:+$command} --help)
  for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    roff=${option//-/\\-}
    grep -qF -e "$roff" -e "$option" "$page" || fail "$page lacks $option"
  done
done

completions=$prefix/share
bash_file=$completions/bash-completion/completions/zelvrml
[[ -s $bash_file ]] || fail "no bash completion"
[[ -s $completions/zsh/site-functions/_zelvrml ]] || fail "no zsh completion"
[[ -s $completions/fish/vendor_completions.d/zelvrml.fish ]] || fail "no fish completion"
if command -v zsh >/dev/null; then zsh -n "$completions/zsh/site-functions/_zelvrml"; fi
if command -v fish >/dev/null; then fish -n "$completions/fish/vendor_completions.d/zelvrml.fish"; fi

# What bash offers: "words|expected word among the offers".
cases=(
  "zelvrml con|convert"
  "zelvrml convert --fo|--format"
  "zelvrml convert --format |glb"
  "zelvrml info --un|--unit"
  "zelvrml render --view |front"
  "zelvrml check --fail|--fail-on-warning"
  "zelvrml info --sh|--shard"
)
for entry in "${cases[@]}"; do
  line=${entry%%|*} want=${entry##*|}
  offers=$(bash -c '
    source "$1"
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$2 COMP_POINT=${#2}
    _zelvrml
    printf "%s\n" "${COMPREPLY[@]}"' _ "$bash_file" "$line")
  grep -qxF -- "$want" <<<"$offers" || fail "bash offers for '$line' lack '$want': $offers"
done
echo "man pages and completions installed and working"
