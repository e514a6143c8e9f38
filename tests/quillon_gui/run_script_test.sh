#!/usr/bin/env bash
# scripts/run started without a display from a folder outside the repository, with a relative file name: Quillon
# opens the file of that folder (the script ends with 0 once the window titled with the file's name was shot) and
# the file of the same name in the repository's folder is never looked at.
# Arguments: the repository folder, the ostrel program.
set -uo pipefail
repo=$1
ostrel=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/memories" "$work/registry"
"$ostrel" "$repo/docs/sample.tmx" "$work/memories/relative run.tmx" >/dev/null || { echo "ostrel failed"; exit 1; }
shot=$repo/build/quillon-screenshot.png
touch -d '-1 second' "$work/started"

cd "$work/memories"
output=$(env -u DISPLAY QUILLON_REGISTRY_DIR="$work/registry" "$repo/scripts/run" "relative run.tmx" 2>&1)
code=$?
echo "$output" | tail -n 20

failed=0
fail() { echo "FAILED: $*"; failed=1; }
[ "$code" -eq 0 ] || fail "scripts/run ended with $code"
case "$output" in *"Quillon ran under Xvfb; screenshot: $shot"*) ;; *) fail "no screenshot was named" ;; esac
case "$output" in *"did not open"* | *"message box"*) fail "Quillon did not open the file without a question" ;; esac
[ "$shot" -nt "$work/started" ] || fail "the screenshot was not taken"
[ "$(cd "$work/memories" && ls)" = "relative run.tmx" ] || fail "the folder changed: $(ls "$work/memories")"
exit $failed
