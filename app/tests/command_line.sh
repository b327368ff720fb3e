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
# Every variable the README names that the program reads, and every hook of
# the table in DEVELOPERS.md. The README also names what the build, the
# scripts and the tests read: those are not the program's.
repo=$(cd "$(dirname "$0")/../.." && pwd)
not_the_programs="KOBU_CREPE_MODEL KOBU_JOBS KOBU_UPDATE_GOLDEN KOBU_DUMP_SCREENSHOT"
names=$( { grep -o 'KOBU_[A-Z0-9_]*' "$repo/README.md"
           grep '^| `KOBU_' "$repo/DEVELOPERS.md" | grep -o 'KOBU_[A-Z0-9_]*'; } | sort -u)
[ -n "$names" ] || fail "no variable found in README.md or DEVELOPERS.md"
for name in $names; do
  case " $not_the_programs " in *" $name "*) continue ;; esac
  grep -qE -- "${name}([^A-Z0-9_]|\$)" <<<"$help" || fail "--help does not name $name"
done
version=$(env -u DISPLAY timeout 20 "$app" --version) || fail "--version: exit status $?"
[[ "$version" =~ ^Kobu\ Studio\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $version"
[ ! -e "$home/.config" ] || fail "the answers wrote files"
exit 0
