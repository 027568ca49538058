# shellcheck shell=bash
# Sourced by the scripts that start the program on a virtual desktop.
#
# start_virtual_display [WxH]: starts Xvfb (1024x768 unless given) on a
#   display number it picks itself (-displayfd), never a fixed one that
#   another user's server may hold;
#   exports DISPLAY and sets virtual_display_pid.
# need_display: ends the script with a message when that server has died;
#   call it before each use of the display.
# stop_virtual_display: for the caller's EXIT trap.
# end_desktop: for the caller's EXIT trap: ends the caller's other
#   background jobs (the program, the window manager) and waits for them,
#   so that they never see their display die; then stops the display and
#   removes the memory group and the temporary settings.
# make_memory_group MIB: makes a memory control group of MIB MiB under the
#   caller's own and sets memory_group (empty where none can be made: not
#   root, or no memory controller) and memory_peak_file, the file in it that
#   holds the most memory its processes have used. The limit is read back:
#   a group where it does not take effect is not used.
# need_memory_group MIB: as make_memory_group, but ends the script with a
#   message where no group can be made.
# remove_memory_group: for the caller's EXIT trap: ends what is still
#   running in the group (a program a failed check left, its claim helper),
#   then removes it.
# start_in_memory_group COMMAND...: starts COMMAND in the background inside
#   memory_group when there is one, else as it is; sets program_pid.
# sanitized_program_preload PROGRAM: prints what LD_PRELOAD must hold to run
#   PROGRAM, when it is built with AddressSanitizer, natively on Wayland with
#   its leak check whole (nothing otherwise).
# temporary_settings: exports XDG_CONFIG_HOME and XDG_RUNTIME_DIR as new
#   temporary folders (removed by remove_temporary_settings), so the
#   user's own settings and running instance are never touched.

virtual_display_pid=
memory_group=
memory_peak_file=
# shellcheck disable=SC2034 # set for the scripts that source this file
program_pid=
temporary_settings_dir=

start_virtual_display() {
    local number_file
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    virtual_display_pid=$!
    # Xvfb writes the number once it accepts clients.
    local waited=0
    until [ -s "$number_file" ] && grep -q '^[0-9][0-9]*$' "$number_file"; do
        if ! kill -0 "$virtual_display_pid" 2>/dev/null || [ "$waited" -ge 300 ]; then
            rm -f "$number_file"
            echo "$(basename "$0"): the virtual display (Xvfb) did not start" >&2
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    DISPLAY=":$(cat "$number_file")"
    export DISPLAY
    rm -f "$number_file"
}

need_display() {
    [ -n "$virtual_display_pid" ] && kill -0 "$virtual_display_pid" 2>/dev/null && return 0
    echo "$(basename "$0"): the virtual display $DISPLAY has died" >&2
    exit 1
}

stop_virtual_display() {
    [ -z "$virtual_display_pid" ] || kill "$virtual_display_pid" 2>/dev/null || true
    virtual_display_pid=
}

end_desktop() {
    local job jobs=()
    for job in $(jobs -p); do
        [ "$job" = "$virtual_display_pid" ] || jobs+=("$job")
    done
    if [ ${#jobs[@]} -gt 0 ]; then
        kill "${jobs[@]}" 2>/dev/null || true
        wait "${jobs[@]}" 2>/dev/null || true
    fi
    stop_virtual_display
    remove_memory_group
    remove_temporary_settings
}

make_memory_group() {
    local mib=$1 own parent candidate
    memory_group=
    [ "$(id -u)" -eq 0 ] || return 0
    if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
        # Version 2: a limit takes effect only where the parent hands the
        # memory controller down, and a group that holds processes itself
        # may not (the "no internal processes" rule): try the caller's own
        # group, then each one above it up to the root.
        own=/sys/fs/cgroup$(sed -n 's/^0:://p' /proc/self/cgroup)
        parent=${own%/}
        while :; do
            grep -qw memory "$parent/cgroup.subtree_control" 2>/dev/null ||
                echo +memory >"$parent/cgroup.subtree_control" 2>/dev/null || true
            if grep -qw memory "$parent/cgroup.subtree_control" 2>/dev/null; then
                candidate=$parent/kesto-orvelle-$(basename "$0" .sh)-$$
                if mkdir "$candidate" 2>/dev/null; then
                    if limit_memory_group "$candidate" memory.max "$mib"; then
                        memory_group=$candidate
                        memory_peak_file=$candidate/memory.peak
                        return 0
                    fi
                    rmdir "$candidate" 2>/dev/null || true
                fi
            fi
            [ "$parent" = /sys/fs/cgroup ] && return 0
            parent=${parent%/*}
        done
    fi
    # Version 1: /sys/fs/cgroup itself is no group; a folder made there
    # would limit nothing.
    [ -f /sys/fs/cgroup/memory/memory.limit_in_bytes ] || return 0
    parent=/sys/fs/cgroup/memory$(sed -n 's/^[0-9]*:memory://p' /proc/self/cgroup)
    candidate=${parent%/}/kesto-orvelle-$(basename "$0" .sh)-$$
    mkdir "$candidate" 2>/dev/null || return 0
    if limit_memory_group "$candidate" memory.limit_in_bytes "$mib"; then
        memory_group=$candidate
        memory_peak_file=$candidate/memory.max_usage_in_bytes
    else
        rmdir "$candidate"
    fi
}

# limit_memory_group GROUP LIMIT_FILE MIB: sets the limit and reads it back,
# so that a group whose limit did not take is never used.
limit_memory_group() {
    local bytes=$(($3 * 1024 * 1024)) set
    [ -f "$1/$2" ] || return 1
    echo "$bytes" >"$1/$2" 2>/dev/null || return 1
    set=$(cat "$1/$2" 2>/dev/null) || return 1
    [ "$set" != max ] && [ "$set" -le "$bytes" ] 2>/dev/null
}

# need_memory_group MIB: makes the group or ends the script: whatever may
# start a real clean runs only where the clean is bounded.
need_memory_group() {
    make_memory_group "$1"
    [ -n "$memory_group" ] && return 0
    echo "$(basename "$0"): no memory control group can be made here (it needs root and a" \
        "memory controller), and a clean without one would claim the whole machine's memory;" \
        "refusing to start the program" >&2
    exit 1
}

remove_memory_group() {
    [ -n "$memory_group" ] || return 0
    # The group can be removed once the processes in it have ended.
    local tries=0 stray
    until rmdir "$memory_group" 2>/dev/null; do
        if [ "$tries" -ge 50 ]; then
            echo "left behind: $memory_group" >&2
            break
        fi
        if [ "$tries" -ge 10 ]; then
            for stray in $(cat "$memory_group/cgroup.procs" 2>/dev/null); do
                kill -KILL "$stray" 2>/dev/null || true
            done
        fi
        sleep 0.1
        tries=$((tries + 1))
    done
    memory_group=
}

start_in_memory_group() {
    if [ -n "$memory_group" ]; then
        # The shell moves itself into the group, then becomes COMMAND.
        sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' sh "$memory_group" "$@" &
    else
        "$@" &
    fi
    # shellcheck disable=SC2034 # read by the scripts that source this file
    program_pid=$!
}

sanitized_program_preload() {
    local runtime driver
    runtime=$(ldd "$1" 2>/dev/null | awk '$1 ~ /^libasan\.so/ { print $3; exit }')
    driver=$(compgen -G '/usr/lib/*/dri/swrast_dri.so' | head -n 1 || true)
    [ -n "$runtime" ] && [ -n "$driver" ] || return 0
    # Qt's Wayland platform loads its EGL client integration to learn
    # whether it may draw window decorations, and Mesa unloads its DRI
    # driver again when that integration ends. A block the driver still
    # pointed to then looks leaked, from a module LeakSanitizer can no
    # longer name, so no suppression can match it. Loaded from the start,
    # the driver stays until the check and its own data still reaches the
    # block; the program's leaks are reported as before. The sanitizer's
    # runtime has to come first.
    echo "$runtime:$driver"
}

temporary_settings() {
    temporary_settings_dir=$(mktemp -d)
    mkdir -m 700 "$temporary_settings_dir/runtime"
    export XDG_CONFIG_HOME=$temporary_settings_dir XDG_RUNTIME_DIR=$temporary_settings_dir/runtime
}

remove_sanitized_program_preload() {
    local runtime driver
    runtime=$(ldd "$1" 2>/dev/null | awk '$1 ~ /^libasan\.so/ { print $3; exit }')
    driver=$(compgen -G '/usr/lib/*/dri/swrast_dri.so' | head -n 1 || true)
    [ -n "$runtime" ] && [ -n "$driver" ] || return 0
    # Qt's Wayland platform loads its EGL client integration to learn
    # whether it may draw window decorations, and Mesa unloads its DRI
    # driver again when that integration ends. A block the driver still
    # pointed to then looks leaked, from a module LeakSanitizer can no
    # longer name, so no suppression can match it. Loaded from the start,
    # the driver stays until the check and its own data still reaches the
    # block; the program's leaks are reported as before. The sanitizer's
    # runtime has to come first.
    echo "$runtime:$driver"
}

remove_temporary_settings() {
    [ -z "$temporary_settings_dir" ] || rm -rf "$temporary_settings_dir"
}
