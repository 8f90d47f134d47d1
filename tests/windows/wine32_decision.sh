#!/bin/sh
# wine32_decision.sh: whether the 32-bit Windows tests run on this machine.
# Exits 0 when they run; otherwise prints why not, in one line, and exits 1.
# A kernel built without 32-bit program support cannot start Wine's 32-bit
# loader, so the loader is tried rather than the machine's description read.
# QOR_WINDOWS_32 forces the answer: "run" (a failure to start then fails the
# tests, as it should), "skip", or "auto" (the default: try the loader).
# QOR_WINE32_LOADER names another loader than Debian's.
set -u
loader=${QOR_WINE32_LOADER:-/usr/lib/wine/wine}
case ${QOR_WINDOWS_32:-auto} in
  run) exit 0 ;;
  skip) echo "32-bit Windows tests skipped: QOR_WINDOWS_32=skip"; exit 1 ;;
  auto) ;;
  *) echo "QOR_WINDOWS_32 is run, skip or auto, not '${QOR_WINDOWS_32}'" >&2; exit 2 ;;
esac
if [ ! -x "$loader" ]; then
  echo "32-bit Windows tests skipped: $loader not found (apt-get install -y wine32)"
  exit 1
fi
# The loader answers "wine-<version>"; a kernel that cannot run it gives an
# error, or (a shell taking the program for a script) anything else.
version=$("$loader" --version 2>/dev/null) || version=""
case $version in
  wine-*) exit 0 ;;
esac
echo "32-bit Windows tests skipped: this kernel runs no 32-bit programs"
exit 1
