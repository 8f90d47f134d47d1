#!/bin/sh
# The layer check on small made-up trees: a clean one passes, and each tree
# with one forbidden include, one empty file or one file outside every layer
# fails and names the file.
#   usage: check_layers_test.sh <path of check_layers.sh>
set -u
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# put <tree> <path> <text>: writes one file (text as printf's format).
put() {
  mkdir -p "$(dirname "$1/$2")"
  # shellcheck disable=SC2059
  printf "$3" >"$1/$2"
}

# A tree that keeps every rule, with one of each kind of include: beside the
# file, from the root, an SDK name, one through a test's include path, a
# header the host may see, tests/support from bench and fuzz.
clean_tree() {
  put "$1" platform/include/com.h '#pragma once\n'
  put "$1" platform/win32/include/com.h '#pragma once\n#include <objbase.h>\n'
  put "$1" platform/base/unknown.h '#pragma once\n#include "com.h"\n'
  put "$1" platform/base/unknown.cpp '#include "platform/base/unknown.h"\n#include "unknown.h"\n'
  put "$1" platform/system/registry.h '#pragma once\n#include "platform/base/unknown.h"\n'
  put "$1" ifo/stream_kind.h '#pragma once\n#include <cstdint>\n'
  put "$1" parser/parser.h '#pragma once\n#include "ifo/stream_kind.h"\n#include "platform/base/unknown.h"\n'
  put "$1" splitter/reader.h '#pragma once\n#include "parser/parser.h"\n'
  put "$1" timeshift/timeshift_info.h '#pragma once\n#include "com.h"\n'
  put "$1" timeshift/filter.h '#pragma once\n#include "splitter/reader.h"\n#include "ifo/stream_kind.h"\n'
  put "$1" page/page.cpp '#include "timeshift/timeshift_info.h"\n'
  put "$1" host/cli/main.cpp '#  include "timeshift/timeshift_info.h"\n#include "platform/system/registry.h"\n#include "../graph/graph.h"\n'
  put "$1" host/graph/graph.h '#pragma once\n#include <string>\n'
  put "$1" tests/support/graph.h '#pragma once\n#include "timeshift/filter.h"\n'
  put "$1" tests/system/test_sample.h '#pragma once\n'
  put "$1" tests/source/reader_test.cpp '#include "test_sample.h"\n#include "tests/support/graph.h"\n#include "host/graph/graph.h"\n'
  put "$1" bench/parser_bench.cpp '#include "tests/support/graph.h"\n#include "host/graph/graph.h"\n'
  put "$1" fuzz/parser_fuzz.cpp '#include "tests/support/graph.h"\n#include "generated_table.h"\n'
  put "$1" CMakeLists.txt 'project(x)\n'
}

failures=0
# expect <name> <status> <line the output must hold, or "" for no output>
# runs the check on $work/<name>.
expect() {
  out=$(sh "$check" "$work/$1" 2>/dev/null)
  status=$?
  if [ "$status" != "$2" ]; then
    echo "FAILED: $1: status $status, expected $2; output:"
    printf '%s\n' "$out"
    failures=$((failures + 1))
  elif [ -z "$3" ] && [ -n "$out" ]; then
    echo "FAILED: $1: expected no output, got:"
    printf '%s\n' "$out"
    failures=$((failures + 1))
  elif [ -n "$3" ] && ! printf '%s\n' "$out" | grep -qxF "$3"; then
    echo "FAILED: $1: expected the line '$3', got:"
    printf '%s\n' "$out"
    failures=$((failures + 1))
  fi
}

# broken <name> <path> <text> <expected line>: the clean tree plus one file.
broken() {
  clean_tree "$work/$1"
  put "$work/$1" "$2" "$3"
  expect "$1" 1 "$4"
}

clean_tree "$work/clean"
expect clean 0 ""

broken base_to_system platform/base/registration.cpp '#include "com.h"\n#include "platform/system/registry.h"\n' \
  "platform/base/registration.cpp:2: base may not include system (platform/system/registry.h)"
broken platform_to_product platform/base/sample.cpp '#include "parser/parser.h"\n' \
  "platform/base/sample.cpp:1: base may not include parser (parser/parser.h)"
broken sdk_to_base platform/include/objects.h '#pragma once\n#include "platform/base/unknown.h"\n' \
  "platform/include/objects.h:2: sdk may not include base (platform/base/unknown.h)"
broken splitter_to_ifo splitter/pins.cpp '#include "splitter/reader.h"\n#include "ifo/stream_kind.h"\n' \
  "splitter/pins.cpp:2: splitter may not include ifo (ifo/stream_kind.h)"
broken product_to_host parser/probe.cpp '#include "host/graph/graph.h"\n' \
  "parser/probe.cpp:1: parser may not include host (host/graph/graph.h)"
broken product_to_host_by_relative_path timeshift/seek.cpp '# include "../host/graph/graph.h"\n' \
  "timeshift/seek.cpp:1: timeshift may not include host (host/graph/graph.h)"
broken product_to_system source/file.cpp '#include "platform/system/registry.h"\n' \
  "source/file.cpp:1: source may not include system (platform/system/registry.h)"
broken product_to_tests page/view.cpp '#include "tests/support/graph.h"\n' \
  "page/view.cpp:1: page may not include tests/support (tests/support/graph.h)"
broken host_to_tests host/sinks/writer.cpp '#include "tests/support/graph.h"\n' \
  "host/sinks/writer.cpp:1: host may not include tests/support (tests/support/graph.h)"
broken host_to_product_code host/graph/builder.cpp '#include "timeshift/filter.h"\n' \
  "host/graph/builder.cpp:1: host may not include timeshift (timeshift/filter.h)"
# Inside the host, one folder into another against the host's own table.
clean_tree "$work/host_graph_to_sinks"
put "$work/host_graph_to_sinks" host/sinks/writer.h '#pragma once\n'
put "$work/host_graph_to_sinks" host/graph/builder.cpp '#include "host/graph/graph.h"\n#include "../sinks/writer.h"\n'
expect host_graph_to_sinks 1 "host/graph/builder.cpp:2: host/graph may not include host/sinks (host/sinks/writer.h)"
broken support_to_host tests/support/run.cpp '#include <host/graph/graph.h>\n' \
  "tests/support/run.cpp:1: tests/support may not include host (host/graph/graph.h)"
broken fuzz_to_tests fuzz/seek_fuzz.cpp '#include "test_sample.h"\n' \
  "fuzz/seek_fuzz.cpp:1: fuzz may not include tests (tests/system/test_sample.h)"
broken empty_source parser/pes.cpp '' "empty file: parser/pes.cpp"
broken empty_other_file tests/data/README.md '' "empty file: tests/data/README.md"
broken outside_every_layer player/main.cpp '#include "com.h"\n' \
  "player/main.cpp: in no layer (add its folder to the table)"

# In a git work tree the tracked files are checked, and only they.
if command -v git >/dev/null 2>&1; then
  clean_tree "$work/git"
  put "$work/git" parser/untracked.cpp ''
  put "$work/git" parser/stray.cpp '#include "host/graph/graph.h"\n'
  (cd "$work/git" && git init -q . && git add -A . && git rm -q --cached parser/untracked.cpp parser/stray.cpp)
  expect git 0 ""
  put "$work/git" parser/tracked.cpp ''
  (cd "$work/git" && git add parser/tracked.cpp)
  expect git 1 "empty file: parser/tracked.cpp"
else
  echo "git missing: the cases of a git work tree are skipped"
fi

if [ "$failures" != 0 ]; then
  echo "$failures of the layer check's cases failed"
  exit 1
fi
echo "every case of the layer check holds"
