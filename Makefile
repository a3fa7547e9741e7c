# The two commands: `make demo` plays audio through the plug-in in the reference host,
# `make test` builds everything and runs every test. Both set up the machine first.
# `make help` lists every target with the lines below.
#
## demo          build the DLL and the reference host, play the demo with the panel shown
## test          everything below that checks: format-check, lint, test-native, test-win32
## setup         install the Debian packages the build and the tests need (tools/setup.sh)
## native        build the portable libraries, their tests, benchmarks and the analyzer
## win32         build the DLL, the reference host and the Wine tests (MinGW i686)
## dll           build only build/win32/quelmar.dll
## analyzer      build only build/bin/quelmar-analyze
## dist          build the DLL, write build/dist/quelmar-<version>-win32.zip and its .sha256
## test-native   run the native tests, the fuzzers' short runs and RealtimeSanitizer
## test-win32    run the tests under Wine on a virtual display
## format        apply .clang-format to our own C/C++ sources
## format-check  fail when a source differs from what .clang-format makes of it
## lint          run clang-tidy (.clang-tidy) over our own units, both builds
## soak          the seeded random walk through the DLL [SOAK_SECONDS=600] [SOAK_SEED=n]
## fuzz          all fuzzers for longer [FUZZ_SECONDS=600]
## fuzz-build    build the libFuzzer targets (clang)
## rtsan-build   build Process under clang 19's RealtimeSanitizer
## wine-prefix   make the project's Wine prefix, build/wine
## clean         remove build/
## help          this list
SHELL := /bin/bash
.DEFAULT_GOAL := test

WITH_DISPLAY := tools/with-display.sh
REFHOST := build/win32/tools/refhost/refhost.exe

ANALYZER := build/bin/quelmar-analyze

.PHONY: setup wine-prefix native win32 dll analyzer test test-native test-win32 demo soak clean fuzz-build fuzz rtsan-build
.PHONY: help format format-check lint demo-build dist

setup:
	@tools/setup.sh

wine-prefix: setup
	@tools/wine-run.sh --init

native: setup
	@cmake --preset native >/dev/null
	@cmake --build --preset native

win32: setup
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32

# The native file analyzer, build/bin/quelmar-analyze (also built by `make native`).
analyzer: setup
	@cmake --preset native >/dev/null
	@cmake --build --preset native --target quelmar-analyze

dll: setup
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 --target quelmar

# The release package: the DLL, the licence and notices, the user guide and its pictures,
# with a sum that `sha256sum -c` checks from build/dist.
dist: setup
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 --target dist

# The fuzzers (clang, libFuzzer): `make test` runs each for a short seeded stretch.
fuzz-build: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz

# Process under clang 19's RealtimeSanitizer.
rtsan-build: setup
	@cmake --preset rtsan >/dev/null
	@cmake --build --preset rtsan

test-native: native fuzz-build rtsan-build
	@ctest --preset native -j2
	@ctest --preset fuzz
	@ctest --preset rtsan

# Five at once: four on the display slots (tests/win32/displays.json) and one beside them.
test-win32: win32 wine-prefix
	@$(WITH_DISPLAY) ctest --preset win32 -j5

# The cheap checks come first, so that a format or lint slip fails in seconds.
test: format-check lint
test: test-native test-win32

# Only what the demo runs: the DLL and the reference host.
demo-build: setup
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 --target quelmar refhost

demo: demo-build wine-prefix
	@$(WITH_DISPLAY) tools/wine-run.sh $(REFHOST) --dll build/win32/quelmar.dll --signal demo --seconds 6 --realtime --interval 500 \
	  --screenshot build/demo.png --screenshot-at 4.5

# The seeded random walk through the DLL and its panel, longer than the minute that
# `make test` walks: make soak [SOAK_SECONDS=600] [SOAK_SEED=n] (a new seed each run).
SOAK_SECONDS ?= 600
SOAK_SEED ?= $(shell date +%s)
soak: win32 wine-prefix
	@$(WITH_DISPLAY) tools/wine-run.sh build/win32/tests/win32/stress/quelmar_soak.exe \
	  --quelmar-dll=build/win32/quelmar.dll --seed=$(SOAK_SEED) --seconds=$(SOAK_SECONDS)

# All fuzzers at once for longer: make fuzz [FUZZ_SECONDS=600]. Crashes land in
# build/fuzz/work/<fuzzer>/crashes/.
FUZZ_SECONDS ?= 600
fuzz: fuzz-build
	@bash tests/fuzz/fuzz-all.sh build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build

help:
	@sed -n 's/^## //p' $(firstword $(MAKEFILE_LIST))

# Our own C/C++ sources: everything under these folders but the fuzzers' corpus.
FORMAT_DIRS = $(wildcard analyzer benchmarks host measure plugin settings tests tools ui)
FORMAT_FILES = find $(FORMAT_DIRS) -path tests/fuzz/corpus -prune -o -type f \
  \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print
CLANG_FORMAT ?= clang-format-14

format: setup
	@$(FORMAT_FILES) | xargs -r -P $$(nproc) -n 16 $(CLANG_FORMAT) -i

format-check: setup
	@$(FORMAT_FILES) | xargs -r -P $$(nproc) -n 16 $(CLANG_FORMAT) --dry-run --Werror \
	  || { echo "format-check: sources differ from .clang-format; \`make format\` fixes them"; exit 1; }

# clang-tidy reads the units from both presets' compile_commands.json, so both are
# configured; nothing needs to be built.
lint: setup
	@cmake --preset native >/dev/null
	@cmake --preset win32 >/dev/null
	@tools/lint.py
