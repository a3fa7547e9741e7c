# The two commands: `make demo` plays audio through the plug-in in the reference host,
# `make test` builds everything and runs every test. Both set up the machine first.
SHELL := /bin/bash
.DEFAULT_GOAL := test

WITH_DISPLAY := tools/with-display.sh
REFHOST := build/win32/tools/refhost/refhost.exe

ANALYZER := build/bin/quelmar-analyze

.PHONY: setup wine-prefix native win32 dll analyzer test test-native test-win32 demo soak clean fuzz-build fuzz rtsan-build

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

test: test-native test-win32

demo: win32 wine-prefix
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
