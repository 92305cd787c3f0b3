#!/usr/bin/env bash
# Tries a program of the kit without a board: builds the native kit, plays
# the board with the stand-in device on a pseudo-terminal, runs the program
# against it and shows what it printed, its exit status and what the device
# received.
#
#   scripts/try.sh                        capture_begin
#   scripts/try.sh PROGRAM [ARGUMENT...]  PROGRAM PORT ARGUMENT...
#
# Exits with the program's exit status: 130 for one stopped with Ctrl-C.
set -euo pipefail

cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

program=${1:-capture_begin}
shift || true
tools=build/native/tools
device=build/native/standin/standin_device

scripts/install-deps.sh native
cmake --preset native >/dev/null
cmake --build build/native

if [[ ! -x $tools/$program ]]; then
    echo "no program '$program'; the kit has:" >&2
    find "$tools" -maxdepth 1 -type f -perm -u+x -printf '  %f\n' | sort >&2
    exit 2
fi

work=$(mktemp -d)
device_pid=
stop_device() {
    if [[ -n $device_pid ]]; then
        kill "$device_pid" 2>/dev/null || true
        wait "$device_pid" 2>/dev/null || true
        device_pid=
    fi
}
trap 'stop_device; rm -rf "$work"' EXIT

"$device" --log "$work/received" >"$work/port" &
device_pid=$!
# Its first line, written at once, is the port.
for _ in $(seq 100); do
    [[ -s $work/port ]] && break
    sleep 0.05
done
port=$(head -n1 "$work/port")
if [[ -z $port ]]; then
    echo "the stand-in device did not start" >&2
    exit 1
fi

echo
command=("$tools/$program" "$port" "$@")
echo "\$ ${command[*]}"
status=0
# Ctrl-C ends a program that lasts (image_push) with the status the shell
# gives it, 130, and the rest is still shown. A handler, not an ignore: the
# program would inherit an ignored SIGINT and could not be stopped. The
# device gets the same Ctrl-C and ends by itself, its log written whole.
trap : INT
"${command[@]}" || status=$?
trap - INT
echo
echo "exit status: $status"

# The device logs what is still on its way before it ends.
stop_device
echo "the device received:"
if [[ -s $work/received ]]; then
    sed 's/^/  /' "$work/received"
else
    echo "  nothing"
fi
exit "$status"
