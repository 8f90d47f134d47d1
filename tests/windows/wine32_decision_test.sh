#!/bin/sh
# The decision whether the 32-bit Windows tests run, on stand-in loaders:
# one that starts as Wine's does, one that fails as a 32-bit program fails
# on a kernel without 32-bit support, and none at all; each with every
# value of the switch.
set -u
here=$(cd "$(dirname "$0")" && pwd)
decide=$here/wine32_decision.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '#!/bin/sh\necho wine-8.0\n' >"$work/starts"
printf '#!/bin/sh\necho "exec: /usr/lib/wine/wine: Exec format error" >&2\nexit 126\n' >"$work/fails"
# A shell that takes an ELF file it cannot execute for a script prints
# garbage and may even exit 0.
printf '#!/bin/sh\necho "1: ELF: not found"\nexit 0\n' >"$work/garbage"
chmod +x "$work/starts" "$work/fails" "$work/garbage"

failures=0
# check <switch> <loader> <expected status> <expected line>
check() {
  out=$(QOR_WINDOWS_32=$1 QOR_WINE32_LOADER=$work/$2 "$decide" 2>&1)
  status=$?
  if [ "$status" != "$3" ] || [ "$out" != "$4" ]; then
    echo "FAILED: QOR_WINDOWS_32=$1 loader=$2: status $status, output '$out'; expected $3, '$4'"
    failures=$((failures + 1))
  fi
}

no32="32-bit Windows tests skipped: this kernel runs no 32-bit programs"
check auto starts 0 ""
check auto fails 1 "$no32"
check auto garbage 1 "$no32"
check auto missing 1 "32-bit Windows tests skipped: $work/missing not found (apt-get install -y wine32)"
check skip starts 1 "32-bit Windows tests skipped: QOR_WINDOWS_32=skip"
check skip fails 1 "32-bit Windows tests skipped: QOR_WINDOWS_32=skip"
check run starts 0 ""
check run fails 0 ""
check maybe starts 2 "QOR_WINDOWS_32 is run, skip or auto, not 'maybe'"
# Unset means auto.
out=$(env -u QOR_WINDOWS_32 QOR_WINE32_LOADER="$work/fails" "$decide" 2>&1)
[ "$?" = 1 ] && [ "$out" = "$no32" ] || { echo "FAILED: unset switch: '$out'"; failures=$((failures + 1)); }

if [ "$failures" != 0 ]; then
  echo "$failures of the decision's cases failed"
  exit 1
fi
echo "every case of the 32-bit decision holds"
