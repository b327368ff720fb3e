#!/usr/bin/env bash
# --help and --version print their text and exit 0 without a display, a
# window or a file written; anything else on the line starts the program.
set -u
app=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
fail() { echo "$1"; exit 1; }
help=$(env -u DISPLAY timeout 20 "$app" --help) || fail "--help: exit status $?"
echo "$help"
for word in "Usage:" "--version" "KOBU_AI_DRY" "KOBU_BUILD" "KOBU_LOAD"; do
  grep -qF -- "$word" <<<"$help" || fail "--help does not name $word"
done
version=$(env -u DISPLAY timeout 20 "$app" --version) || fail "--version: exit status $?"
[[ "$version" =~ ^Kobu\ Studio\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $version"
[ ! -e "$home/.config" ] || fail "the answers wrote files"
exit 0
