#!/bin/sh
# Checks the layers of the tree: every #include that names a file of the
# tree must follow an edge of the table below, and no tracked file may be
# empty (an empty source still compiles through the globs and hides a move
# that was never finished).
#
#   usage: tools/check_layers.sh [root]      (default: this script's tree)
#
# The files are the ones git tracks when root is the top of a git work tree
# (build folders are not looked at), every file under root otherwise. An include is looked up as the compiler
# does: beside the including file, from the root, in the SDK-style headers;
# failing those, by the one folder of the tree whose file it names (a test's
# own include path). Includes that name no file of the tree (the system's,
# GoogleTest's, generated files) are not ours to check.
#
# The layers, from the bottom (a layer may include its own files and what its
# row names; a row names a layer, or one header where only that header is
# part of the contract):
#
#   sdk            SDK-style headers: nothing
#   base           the base classes: sdk
#   system         the run-time system stand-in: sdk, base
#   mpeg           MPEG syntax, plain C++: ifo/stream_kind.h
#   ifo            IFO reader: mpeg
#   parser         sdk, base, mpeg, ifo
#   splitter       sdk, base, parser (it knows no IFO)
#   timeshift      sdk, base, mpeg, ifo, parser, splitter
#   source         sdk, base
#   page           sdk, base, ifo, timeshift
#   module         sdk, base, timeshift, page, source
#   host           sdk, base, system, mpeg, and the product's interface
#                  headers only (of the product's code it links only mpeg/
#                  and the table of language names)
#   tests/support  sdk, base, system and the product
#   tests          everything but bench and fuzz (one test folder may share
#                  another's helper; tests/windows does)
#   bench, fuzz    sdk, base, system, the product, tests/support (bench also
#                  the host, which it measures)
#
# Rules go by folder prefix, so files may move inside a folder without
# touching the table; a new top-level folder needs a row, and the check says
# so.
#
# Inside the host, each folder is a layer of its own (host/README.md): an
# include from one folder of host/ into another follows the second table.
set -eu

root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 2

# layer  path prefixes (the longest prefix that matches decides)
QOR_LAYER_FOLDERS='
sdk            platform/include/ platform/win32/ platform/common/
base           platform/base/
system         platform/system/
mpeg           mpeg/
ifo            ifo/
parser         parser/
splitter       splitter/
timeshift      timeshift/
source         source/
page           page/
module         module/
host           host/
tests/support  tests/support/
tests          tests/
bench          bench/
fuzz           fuzz/
'

# layer  may include (besides itself): layers, or single headers by path
QOR_LAYER_EDGES='
sdk
base           sdk
system         sdk base
mpeg           ifo/stream_kind.h
ifo            mpeg
parser         sdk base mpeg ifo
splitter       sdk base parser
timeshift      sdk base mpeg ifo parser splitter
source         sdk base
page           sdk base ifo timeshift
module         sdk base timeshift page source
host           sdk base system mpeg
               ifo/stream_kind.h ifo/stream_info_table.h ifo/language_names.h
               timeshift/timeshift_control.h timeshift/timeshift_info.h timeshift/timeshift_guids.h
               timeshift/timeshift_recording.h
               source/source_guids.h source/file_source_info.h
               module/version_note.h
tests/support  sdk base system mpeg ifo parser splitter timeshift source page module
tests          sdk base system mpeg ifo parser splitter timeshift source page module host tests/support
bench          sdk base system mpeg ifo parser splitter timeshift source page module host tests/support
fuzz           sdk base system mpeg ifo parser splitter timeshift source page module tests/support
'
# The host's folders: folder  may include (besides itself) these folders of host/
QOR_HOST_EDGES='
common
options        common
formats        common
graph          common options
sinks          common formats
inspect        common options graph
player         common formats graph sinks inspect
commands       common options formats graph sinks inspect player
cli            common options formats graph sinks inspect player commands
'
# Where the SDK-style names are found, as on the compilers' include paths.
QOR_SDK_DIRS='platform/include platform/win32/include platform/common/include'
export QOR_LAYER_FOLDERS QOR_LAYER_EDGES QOR_HOST_EDGES QOR_SDK_DIRS

files=$(mktemp)
trap 'rm -f "$files"' EXIT
trap 'exit 2' HUP INT TERM
if [ -e .git ]; then
  # A tree git cannot read (not installed, not a safe directory) is an
  # error: scanning the files instead would take in the build folders.
  if ! git -c core.quotePath=false ls-files >"$files"; then
    echo "check_layers: git cannot list the files of $(pwd)" >&2
    exit 2
  fi
else
  find . -name .git -prune -o -type f -print | sed 's|^\./||' | LC_ALL=C sort >"$files"
fi

failures=0

# Empty files: a file removed from disk but not yet from git is not checked.
empty=$(while IFS= read -r f; do
  if [ -e "$f" ] && [ ! -s "$f" ]; then printf '%s\n' "$f"; fi
done <"$files")
if [ -n "$empty" ]; then
  printf '%s\n' "$empty" | sed 's/^/empty file: /'
  failures=1
fi

# Includes: awk reads the list of files, then every source in it.
report=$(awk '
  function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
  # "a/b/../c" -> "a/c", "./a" -> "a"; a path that leaves the root is none.
  function normal(p,    n, i, k, part, out) {
    n = split(p, part, "/"); k = 0
    for (i = 1; i <= n; i++) {
      if (part[i] == "." || part[i] == "") continue
      if (part[i] == "..") { if (k == 0) return ""; k--; continue }
      out[++k] = part[i]
    }
    p = ""
    for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") out[i]
    return p
  }
  function layer_of(p,    i, best, len) {
    best = ""; len = 0
    for (i = 1; i <= nprefix; i++)
      if (index(p, prefix[i]) == 1 && length(prefix[i]) > len) { best = prefix_layer[i]; len = length(prefix[i]) }
    return best
  }
  function resolve(f, name, quoted,    dir, p, n, i, found, cand) {
    if (quoted) {
      dir = f; sub(/[^\/]*$/, "", dir)
      p = normal(dir name); if (p in tracked) return p
    }
    p = normal(name); if (p in tracked) return p
    if (!quoted) return ""
    for (i = 1; i <= nsdk; i++) { p = normal(sdk[i] "/" name); if (p in tracked) return p }
    # A folder on a test target'"'"'s include path: the one file of the tree so named.
    n = 0
    for (cand in tracked)
      if (length(cand) > length(name) && substr(cand, length(cand) - length(name)) == "/" name) { found = cand; n++ }
    return n == 1 ? found : ""
  }
  # The folder of host/ a path is in ("" for a file of host/ itself).
  function host_folder(p,    part) {
    if (split(p, part, "/") < 3) return ""
    return part[2]
  }
  function check(f,    here, line, nr, quoted, name, target, there) {
    here = layer_of(f)
    if (here == "" || !(here in known)) { print f ": in no layer (add its folder to the table)"; return }
    nr = 0
    while ((getline line < f) > 0) {
      nr++
      if (line !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
      sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
      quoted = substr(line, 1, 1) == "\""
      name = substr(line, 2); sub(/[">].*$/, "", name)
      target = resolve(f, name, quoted)
      if (target == "") continue
      there = layer_of(target)
      if (here == "host" && there == "host") {
        if (host_folder(f) == host_folder(target) || (host_folder(f), host_folder(target)) in host_allowed) continue
        print f ":" nr ": host/" host_folder(f) " may not include host/" host_folder(target) " (" target ")"
        continue
      }
      if (there == here || (here, there) in allowed || (here, target) in allowed) continue
      print f ":" nr ": " here " may not include " there " (" target ")"
    }
    close(f)
  }
  BEGIN {
    nsdk = split(ENVIRON["QOR_SDK_DIRS"], sdk, /[ \t\n]+/)
    if (nsdk > 0 && sdk[1] == "") { for (i = 1; i < nsdk; i++) sdk[i] = sdk[i + 1]; nsdk-- }
    if (nsdk > 0 && sdk[nsdk] == "") nsdk--
    nl = split(ENVIRON["QOR_LAYER_FOLDERS"], lines, "\n")
    for (i = 1; i <= nl; i++) {
      n = split(trim(lines[i]), w, /[ \t]+/)
      if (n == 0 || w[1] == "") continue
      for (j = 2; j <= n; j++) { prefix[++nprefix] = w[j]; prefix_layer[nprefix] = w[1] }
    }
    # A line that starts with blanks continues the row above it.
    nl = split(ENVIRON["QOR_LAYER_EDGES"], lines, "\n")
    for (i = 1; i <= nl; i++) {
      n = split(trim(lines[i]), w, /[ \t]+/)
      if (n == 0 || w[1] == "") continue
      j = 1
      if (lines[i] !~ /^[ \t]/) { from = w[1]; known[from] = 1; j = 2 }
      for (; j <= n; j++) allowed[from, w[j]] = 1
    }
    nl = split(ENVIRON["QOR_HOST_EDGES"], lines, "\n")
    for (i = 1; i <= nl; i++) {
      n = split(trim(lines[i]), w, /[ \t]+/)
      if (n == 0 || w[1] == "") continue
      for (j = 2; j <= n; j++) host_allowed[w[1], w[j]] = 1
    }
  }
  { tracked[$0] = 1; order[++nfiles] = $0 }
  END {
    for (i = 1; i <= nfiles; i++)
      if (order[i] ~ /\.(h|hpp|cpp|cc|c|inc|rc)$/) check(order[i])
  }
' "$files")
if [ -n "$report" ]; then
  printf '%s\n' "$report"
  failures=1
fi

if [ "$failures" != 0 ]; then
  echo "check_layers: the tree breaks its layers (the table is in tools/check_layers.sh)" >&2
  exit 1
fi
