# Wraps the CMake build. Each configuration has its own build folder.
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
CTEST ?= ctest
# Where `make install` puts the program, the module and the sample.
PREFIX ?= /usr/local

# The Debian packages the build and the tests need; the program alone
# (make demo, make install) needs only the first three.
PROGRAM_PACKAGES := cmake g++ make
PACKAGES := $(PROGRAM_PACKAGES) googletest libgtest-dev libgmock-dev libbenchmark-dev

BUILD_RELEASE := build/release
BUILD_ASAN    := build/asan
BUILD_TSAN    := build/tsan
BUILD_WIN32   := build/windows-x86
BUILD_WIN64   := build/windows-x64

.PHONY: all deps deps-program build build-program test test-asan test-tsan windows test-windows fuzz bench demo install clean check-layers

all: build

# The tests are required wherever they are built: a missing GoogleTest is
# then an error, not a build without tests.
define configure_and_build
	$(CMAKE) -S . -B $(1) -DCMAKE_BUILD_TYPE=$(2) -DQOR_SANITIZE=$(3) -DQOR_REQUIRE_TESTS=ON
	$(CMAKE) --build $(1) -j $(JOBS)
endef

# Installs what is missing when it can (as root, with apt-get); otherwise
# names the one command that does. $(1): the checks, $(2): the packages,
# $(3): a log file for apt-get's output (empty: the terminal).
define install_missing
	@missing=""; \
	command -v $(CMAKE) >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v g++ >/dev/null 2>&1 || missing="$$missing g++"; \
	$(1) \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then \
	    log="$(3)"; \
	    if [ -n "$$log" ]; then \
	      mkdir -p "$$(dirname "$$log")"; \
	      echo "Installing the missing packages:$$missing (output in $$log)"; \
	      { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(2); } >>"$$log" 2>&1 \
	        || { tail -n 20 "$$log"; echo "Installing failed: see $$log"; exit 1; }; \
	    else \
	      echo "Installing the missing packages:$$missing"; \
	      apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(2) || exit 1; \
	    fi; \
	  else \
	    echo "Missing packages:$$missing. Install them with:"; \
	    echo "  sudo apt-get install -y $(2)"; \
	    exit 1; \
	  fi; \
	fi
endef

TEST_CHECKS := [ -f /usr/include/gtest/gtest.h ] || missing="$$missing libgtest-dev"; \
	[ -f /usr/include/gmock/gmock.h ] || missing="$$missing libgmock-dev"; \
	[ -f /usr/include/benchmark/benchmark.h ] || missing="$$missing libbenchmark-dev";

deps:
	$(call install_missing,$(TEST_CHECKS),$(PACKAGES))

deps-program:
	$(call install_missing,,$(PROGRAM_PACKAGES))

build: deps
	$(call configure_and_build,$(BUILD_RELEASE),RelWithDebInfo,)

# The program, the module and the system library only: no test packages.
build-program: deps-program
	$(CMAKE) -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_SANITIZE= -DQOR_REQUIRE_TESTS=OFF
	$(CMAKE) --build $(BUILD_RELEASE) -j $(JOBS) --target qor-timeshift

test: build
	$(CTEST) --test-dir $(BUILD_RELEASE) --output-on-failure -j $(JOBS) -LE fuzz

test-asan: deps
	$(call configure_and_build,$(BUILD_ASAN),Debug,address)
	$(CTEST) --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

test-tsan: deps
	$(call configure_and_build,$(BUILD_TSAN),Debug,thread)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  $(CTEST) --test-dir $(BUILD_TSAN) --output-on-failure -j $(JOBS) -LE fuzz

# The Windows builds: QorMpegTimeshift.ax for 32-bit (x86) and for 64-bit
# (x64) Windows, cross-compiled with MinGW-w64, each with its tests, which
# run under Wine.
windows:
	$(CMAKE) -S . -B $(BUILD_WIN64) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
	$(CMAKE) --build $(BUILD_WIN64) -j $(JOBS)
	$(CMAKE) -S . -B $(BUILD_WIN32) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
	$(CMAKE) --build $(BUILD_WIN32) -j $(JOBS)

# The 64-bit suites run on every x86-64 machine; the 32-bit ones where the
# kernel runs 32-bit programs (QOR_WINDOWS_32=run|skip forces either way).
# Both run even when the first fails; either failing fails the target.
test-windows: windows
	@status=0; \
	$(CTEST) --test-dir $(BUILD_WIN64) --output-on-failure -j $(JOBS) || status=1; \
	decision=0; sh tests/windows/wine32_decision.sh || decision=$$?; \
	if [ $$decision = 0 ]; then \
	  $(CTEST) --test-dir $(BUILD_WIN32) --output-on-failure -j $(JOBS) || status=1; \
	elif [ $$decision != 1 ]; then status=1; fi; \
	exit $$status

# The includes between folders follow the layers, and no tracked file is
# empty (the table of allowed includes is in the script).
check-layers:
	sh tools/check_layers.sh

# The benchmarks' recordings (hundreds of MiB, never committed) are written
# here when missing.
BENCH_DATA := $(CURDIR)/build/bench-data

bench: build
	QOR_BENCH_DATA=$(BENCH_DATA) $(BUILD_RELEASE)/bench/make_bench_recording
	@for b in $(BUILD_RELEASE)/bench/*_bench; do [ -x "$$b" ] && QOR_BENCH_DATA=$(BENCH_DATA) "$$b"; done

# Builds the program and the module and runs qor-timeshift on its bundled
# sample. The set-up shows one line per step; what the package installer,
# cmake and the compiler print goes to DEMO_LOG, and a failing step shows
# the end of it.
DEMO_LOG := build/demo-build.log

demo:
	@mkdir -p build && : > $(DEMO_LOG)
	$(call install_missing,,$(PROGRAM_PACKAGES),$(DEMO_LOG))
	@echo "Configuring the build in $(BUILD_RELEASE) (output in $(DEMO_LOG))"
	@$(CMAKE) -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_SANITIZE= -DQOR_REQUIRE_TESTS=OFF \
	  >>$(DEMO_LOG) 2>&1 || { tail -n 30 $(DEMO_LOG); echo "Configuring failed: see $(DEMO_LOG)"; exit 1; }
	@echo "Building qor-timeshift and QorMpegTimeshift.ax (output in $(DEMO_LOG))"
	@$(CMAKE) --build $(BUILD_RELEASE) -j $(JOBS) --target qor-timeshift \
	  >>$(DEMO_LOG) 2>&1 || { tail -n 30 $(DEMO_LOG); echo "Building failed: see $(DEMO_LOG)"; exit 1; }
	@echo "Running $(BUILD_RELEASE)/host/qor-timeshift demo"
	@$(BUILD_RELEASE)/host/qor-timeshift demo

# The program, the module, the system library and the sample under PREFIX
# (make install PREFIX=$$HOME/.local for a user without root).
install: deps-program
	$(CMAKE) -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_SANITIZE= -DQOR_REQUIRE_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	$(CMAKE) --build $(BUILD_RELEASE) -j $(JOBS) --target qor-timeshift
	$(CMAKE) --install $(BUILD_RELEASE) --prefix $(PREFIX)

clean:
	rm -rf build
