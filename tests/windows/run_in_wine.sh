#!/bin/sh
# run_in_wine.sh <prefix-dir> <program.exe> [args...]
# Runs a 32-bit Windows test program under Wine in a fresh prefix of its own:
# nothing registered by an earlier run (or by another test running at the
# same time) can be seen. Windows are created by Wine's display-less driver,
# so dialogs work without an X server. The program's exit code is returned.
set -eu
prefix=$1
shift
command -v wine >/dev/null 2>&1 || { echo "wine not found: apt-get install -y wine wine32" >&2; exit 1; }

rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A 32-bit prefix: the module and the tests are 32-bit programs.
export WINEARCH=win32

wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
# The driver setting is read when the prefix's server starts.
wineserver -w

status=0
wine "$@" || status=$?
wineserver -w
exit $status
