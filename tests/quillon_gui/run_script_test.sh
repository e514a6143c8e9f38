#!/usr/bin/env bash
# scripts/run without a display.
# - From a folder outside the repository, with a relative file name: Quillon opens the file of that folder (the script
#   ends with 0 once the window titled with the file's name was shot) and the file of the same name in the
#   repository's folder is never looked at.
# - Without a file, as a new user first starts it: Quillon opens a copy of the sample memory, and neither the
#   repository's docs folder nor the temporary folder keeps anything of that run.
# Arguments: the repository folder, the ostrel program.
set -uo pipefail
repo=$1
ostrel=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/memories" "$work/registry" "$work/registry2" "$work/tmp"
"$ostrel" "$repo/docs/sample.tmx" "$work/memories/relative run.tmx" >/dev/null || { echo "ostrel failed"; exit 1; }
shot=$repo/build/quillon-screenshot.png

failed=0
fail() { echo "FAILED: $*"; failed=1; }
# Runs scripts/run from folder $1 with the settings store $2 and the arguments that follow; sets output and code.
run() {
  local folder=$1 registry=$2
  shift 2
  touch -d '-1 second' "$work/started"
  output=$(cd "$folder" && env -u DISPLAY TMPDIR="$work/tmp" QUILLON_REGISTRY_DIR="$registry" "$repo/scripts/run" "$@" 2>&1)
  code=$?
  echo "$output" | tail -n 20
  [ "$code" -eq 0 ] || fail "scripts/run $* ended with $code"
  case "$output" in *"Quillon ran under Xvfb; screenshot: $shot"*) ;; *) fail "no screenshot was named" ;; esac
  case "$output" in *"did not open"* | *"message box"*) fail "Quillon did not open the file without a question" ;; esac
  [ "$shot" -nt "$work/started" ] || fail "the screenshot was not taken"
}

run "$work/memories" "$work/registry" "relative run.tmx"
[ "$(cd "$work/memories" && ls)" = "relative run.tmx" ] || fail "the folder changed: $(ls "$work/memories")"

docs() { (cd "$repo/docs" && ls -la --time-style=full-iso && sha256sum -- *); }
before=$(docs)
run "$repo" "$work/registry2"
case "$output" in *"opens a copy of docs/sample.tmx"*) ;; *) fail "no copy of the sample was opened" ;; esac
[ "$(docs)" = "$before" ] || fail "the docs folder changed: $(docs)"
[ -z "$(ls -A "$work/tmp")" ] || fail "the temporary folder keeps: $(ls -A "$work/tmp")"
exit $failed
