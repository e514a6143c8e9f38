#!/usr/bin/env bash
# scripts/setup against a package manager of its own (apt-get, dpkg-query, id and sudo on PATH): a lock that another
# apt-get holds is waited for and said once, a lock held past the wait fails with apt's message, and any other
# failure fails at once; apt-get never asks, also when sudo runs it for a user.
set -uo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# No package is installed, so setup installs them all.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
# The user is $FAKE_UID; sudo starts the command in an environment of its own, as sudo's env_reset does.
printf '#!/bin/sh\n[ "$1" = -u ] && { echo "$FAKE_UID"; exit 0; }\nexec /usr/bin/id "$@"\n' >"$work/bin/id"
printf '#!/bin/sh\nexec env -i PATH="$PATH" FAKE_LOG="$FAKE_LOG" FAKE_LOCKED="$FAKE_LOCKED" FAKE_ERROR="$FAKE_ERROR" "$@"\n' \
  >"$work/bin/sudo"
# apt-get: each call is logged; the first $FAKE_LOCKED calls find the lists' lock held, and $FAKE_ERROR, when set,
# is the message of a failure of another kind.
cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/bash
echo "$* [${DEBIAN_FRONTEND:-asks}]" >>"$FAKE_LOG"
calls=$(wc -l <"$FAKE_LOG")
if [ "$calls" -le "${FAKE_LOCKED:-0}" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
if [ -n "${FAKE_ERROR:-}" ]; then
  echo "$FAKE_ERROR" >&2
  exit 100
fi
echo "Reading package lists..."
FAKE
chmod +x "$work/bin/"*

failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

# case  user-id  locked-calls  other-error  lock-wait  expected-status  wait-lines  apt-calls
while read -r case uid locked error wait status waits calls; do
  [ "$error" = - ] && error=
  error=${error//_/ }
  log=$work/$case.log
  : >"$log"
  out=$(PATH="$work/bin:$PATH" FAKE_LOG=$log FAKE_LOCKED=$locked FAKE_ERROR=$error FAKE_UID=$uid SETUP_LOCK_WAIT=$wait \
    bash "$setup" 2>"$work/$case.err")
  got=$?
  err=$(cat "$work/$case.err")
  [ "$got" -eq "$status" ] || fail "exit status $got, expected $status; stdout: $out; stderr: $err"
  said=$(grep -c "^setup: waiting for another package manager" <<<"$out")
  [ "$said" -eq "$waits" ] || fail "$said wait lines, expected $waits: $out"
  [ "$waits" -eq 0 ] || grep -q "It is held by process 4242 (apt-get)" <<<"$out" || fail "the wait names no holder: $out"
  n=$(wc -l <"$log")
  if [ "$calls" = many ]; then
    [ "$n" -gt 1 ] || fail "apt-get was called $n times, expected it tried again"
  else
    [ "$n" -eq "$calls" ] || fail "apt-get was called $n times, expected $calls: $(cat "$log")"
  fi
  grep -v -q "\[noninteractive\]$" "$log" && fail "apt-get may ask: $(grep -v "\[noninteractive\]$" "$log" | head -1)"
  if [ "$status" -eq 0 ]; then
    tail -1 "$log" | grep -q "install .*libwxgtk3.2-dev" || fail "the last call installs nothing: $(tail -1 "$log")"
    [ -z "$err" ] || fail "stderr after success: $err"
  else
    grep -q "^E: " <<<"$err" || fail "apt's message is not said: $err"
    [ "$case" != held-too-long ] || grep -q "Could not get lock" <<<"$err" || fail "the lock's message is not said: $err"
  fi
  # After the first refusal apt waits for the database's lock itself, for what is left of the wait.
  if [ "$locked" -gt 0 ]; then
    sed -n 2p "$log" | grep -Eq "DPkg::Lock::Timeout=[1-9]" || fail "the retry lets apt wait: $(sed -n 2p "$log")"
  fi
done <<'CASES'
free-as-root   0     0     -  900  0    0  2
free-as-user   1000  0     -  900  0    0  2
held-briefly   1000  3     -  900  0    1  5
held-too-long  0     1000  -  3    100  1  many
other-failure  1000  0     E:_Temporary_failure_resolving_deb.debian.org  900  100  0  1
CASES

[ "$failures" -eq 0 ] && echo "setup: all cases passed"
exit $((failures > 0))
