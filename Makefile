# Wraps the CMake build. Each configuration has its own build folder.
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
CTEST ?= ctest
# Where `make install` puts the program, the module and the sample.
PREFIX ?= /usr/local

# The Debian packages the build and the tests need.
PACKAGES := cmake g++ make googletest libgtest-dev libgmock-dev libbenchmark-dev

BUILD_RELEASE := build/release
BUILD_ASAN    := build/asan
BUILD_TSAN    := build/tsan
BUILD_WIN32   := build/win32

.PHONY: all deps build test test-asan test-tsan windows test-windows fuzz bench demo install clean

all: build

define configure_and_build
	$(CMAKE) -S . -B $(1) -DCMAKE_BUILD_TYPE=$(2) -DQOR_SANITIZE=$(3)
	$(CMAKE) --build $(1) -j $(JOBS)
endef

# Installs what is missing when it can (as root, with apt-get); otherwise
# names the one command that does.
deps:
	@missing=""; \
	command -v $(CMAKE) >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v g++ >/dev/null 2>&1 || missing="$$missing g++"; \
	[ -f /usr/include/gtest/gtest.h ] || missing="$$missing libgtest-dev"; \
	[ -f /usr/include/gmock/gmock.h ] || missing="$$missing libgmock-dev"; \
	[ -f /usr/include/benchmark/benchmark.h ] || missing="$$missing libbenchmark-dev"; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then \
	    echo "Installing the missing packages:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(PACKAGES) || exit 1; \
	  else \
	    echo "Missing packages:$$missing. Install them with:"; \
	    echo "  sudo apt-get install -y $(PACKAGES)"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	$(call configure_and_build,$(BUILD_RELEASE),RelWithDebInfo,)

test: build
	$(CTEST) --test-dir $(BUILD_RELEASE) --output-on-failure -j $(JOBS) -LE fuzz

test-asan: deps
	$(call configure_and_build,$(BUILD_ASAN),Debug,address)
	$(CTEST) --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

test-tsan: deps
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

# Builds everything and runs qor-timeshift on its bundled sample.
demo: build
	$(BUILD_RELEASE)/host/qor-timeshift demo

# The program, the module, the system library and the sample under PREFIX.
install: deps
	$(CMAKE) -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_SANITIZE= -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	$(CMAKE) --build $(BUILD_RELEASE) -j $(JOBS)
	$(CMAKE) --install $(BUILD_RELEASE) --prefix $(PREFIX)

clean:
	rm -rf build
