#!/bin/sh
# run_in_wine.sh <32|64> <prefix-dir> <program.exe> [args...]
# Runs a Windows test program under Wine in a fresh prefix of its own, of
# the program's bitness: nothing registered by an earlier run (or by another
# test running at the same time) can be seen. Windows are created by Wine's
# display-less driver, so dialogs work without an X server. The program's
# exit code is returned.
#
# The loader is called by its own path: /usr/bin/wine picks the 32-bit one
# whenever wine32 is installed, whatever the program is. QOR_WINE32_LOADER
# and QOR_WINE64_LOADER name others.
set -eu
bits=$1
prefix=$2
shift 2

case $bits in
  32) loader=${QOR_WINE32_LOADER:-/usr/lib/wine/wine} arch=win32 package="wine wine32" ;;
  64) loader=${QOR_WINE64_LOADER:-/usr/lib/wine/wine64} arch=win64 package="wine wine64" ;;
  *) echo "run_in_wine.sh: the bitness is 32 or 64, not '$bits'" >&2; exit 2 ;;
esac
[ -x "$loader" ] || { echo "run_in_wine.sh: $loader not found: apt-get install -y $package" >&2; exit 1; }

rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=$arch
export WINELOADER="$loader"
# The 64-bit server serves prefixes of either bitness; a machine with only
# the 32-bit half installed has only the 32-bit one.
server=/usr/lib/wine/wineserver64
[ -x "$server" ] || server=/usr/lib/wine/wineserver32
export WINESERVER="$server"

# Why Wine could not set the prefix up (a kernel that runs no 32-bit
# programs answers "Exec format error") is said in one line: without it every
# test would fail with empty output.
boot_log=$(mktemp)
trap 'rm -f "$boot_log"' EXIT
if ! "$loader" wineboot.exe -i >"$boot_log" 2>&1; then
  reason=$(grep -m1 -i -E "exec format|cannot execute|error|not found" "$boot_log" || head -n1 "$boot_log" || true)
  echo "run_in_wine.sh: the $bits-bit Wine could not start ($loader): ${reason:-no output}" >&2
  exit 1
fi
"$loader" reg.exe add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
# The driver setting is read when the prefix's server starts.
"$server" -w

status=0
"$loader" "$@" || status=$?
"$server" -w
exit $status
