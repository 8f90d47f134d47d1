# Wraps the CMake build. Each configuration has its own build folder.
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
CTEST ?= ctest

BUILD_RELEASE := build/release
BUILD_ASAN    := build/asan
BUILD_TSAN    := build/tsan
BUILD_WIN32   := build/win32

.PHONY: all build test test-asan test-tsan windows test-windows fuzz bench demo clean

all: build

define configure_and_build
	$(CMAKE) -S . -B $(1) -DCMAKE_BUILD_TYPE=$(2) -DQOR_SANITIZE=$(3)
	$(CMAKE) --build $(1) -j $(JOBS)
endef

build:
	$(call configure_and_build,$(BUILD_RELEASE),RelWithDebInfo,)

test: build
	$(CTEST) --test-dir $(BUILD_RELEASE) --output-on-failure -j $(JOBS) -LE fuzz

test-asan:
	$(call configure_and_build,$(BUILD_ASAN),Debug,address)
	$(CTEST) --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

test-tsan:
	$(call configure_and_build,$(BUILD_TSAN),Debug,thread)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  $(CTEST) --test-dir $(BUILD_TSAN) --output-on-failure -j $(JOBS) -LE fuzz

# The Windows build: a 32-bit QorMpegTimeshift.ax cross-compiled with
# MinGW-w64, and its tests, which run under Wine.
windows:
	$(CMAKE) -S . -B $(BUILD_WIN32) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
	$(CMAKE) --build $(BUILD_WIN32) -j $(JOBS)

test-windows: windows
	$(CTEST) --test-dir $(BUILD_WIN32) --output-on-failure -j $(JOBS)

# The benchmarks' recordings (hundreds of MiB, never committed) are written
# here when missing.
BENCH_DATA := $(CURDIR)/build/bench-data

bench: build
	QOR_BENCH_DATA=$(BENCH_DATA) $(BUILD_RELEASE)/bench/make_bench_recording
	@for b in $(BUILD_RELEASE)/bench/*_bench; do [ -x "$$b" ] && QOR_BENCH_DATA=$(BENCH_DATA) "$$b"; done

clean:
	rm -rf build
