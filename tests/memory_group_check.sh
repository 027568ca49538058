#!/usr/bin/env bash
# The scripts' memory control group: made as root, its limit read back and
# in force where the kernel takes it; refused, with a message and no program
# started, where no group can be made (here: as an unprivileged user).
#   tests/memory_group_check.sh
# Exits 77 (skipped), saying why, where something it needs is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || skip "making a memory control group needs root"
command -v setpriv >/dev/null || skip "setpriv is not installed"

# As root: a group of 64 MiB, its limit set, a process moved into it is
# counted there.
out=$(bash -c '
    source scripts/lib/desktop.sh
    make_memory_group 64
    [ -n "$memory_group" ] || { echo none; exit 0; }
    trap remove_memory_group EXIT
    limit=$(cat "$memory_group/memory.max" 2>/dev/null || cat "$memory_group/memory.limit_in_bytes")
    start_in_memory_group sleep 30
    for _ in $(seq 50); do grep -qx "$program_pid" "$memory_group/cgroup.procs" && break; sleep 0.1; done
    grep -qx "$program_pid" "$memory_group/cgroup.procs" && inside=yes || inside=no
    kill "$program_pid"; wait "$program_pid" 2>/dev/null || true
    echo "$memory_group $limit $inside"
')
[ "$out" != none ] || skip "this machine has no memory controller to make a group with"
read -r group limit inside <<<"$out"
case "$group" in
/sys/fs/cgroup/memory/* | /sys/fs/cgroup/*) ;;
*) fail "the group $group is not in a memory hierarchy" ;;
esac
[ "$limit" -le $((64 * 1024 * 1024)) ] || fail "the group's limit reads $limit, not 64 MiB"
[ "$inside" = yes ] || fail "the started process did not run in the group"
[ ! -e "$group" ] || fail "the group $group was left behind"

# Without the rights to make one: the script ends, says why, starts nothing.
marker=$(mktemp -u)
set +e
message=$(setpriv --reuid=65534 --regid=65534 --clear-groups bash -c '
    source scripts/lib/desktop.sh
    need_memory_group 64
    touch "$1"' bash "$marker" 2>&1)
status=$?
set -e
[ "$status" -eq 1 ] || fail "need_memory_group without a group exited $status, not 1"
[ ! -e "$marker" ] || { rm -f "$marker"; fail "the script went on without a memory group"; }
grep -q "refusing to start the program" <<<"$message" || fail "no reason given: $message"
echo "memory groups are made with their limit in force, and refused plainly where they cannot be"
