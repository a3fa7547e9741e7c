# The two commands: `make demo` plays audio through the plug-in in the reference host,
# `make test` builds everything and runs every test. Both set up the machine first.
SHELL := /bin/bash
.DEFAULT_GOAL := test

WITH_DISPLAY := tools/with-display.sh
REFHOST := build/win32/tools/refhost/refhost.exe

.PHONY: setup wine-prefix native win32 dll test test-native test-win32 demo clean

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

dll: setup
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 --target quelmar

test-native: native
	@ctest --preset native -j2

test-win32: win32 wine-prefix
	@$(WITH_DISPLAY) ctest --preset win32 -j2

test: test-native test-win32

demo: win32 wine-prefix
	@$(WITH_DISPLAY) tools/wine-run.sh $(REFHOST) --dll build/win32/quelmar.dll --signal demo --seconds 6 --realtime --interval 500 \
	  --screenshot build/demo.png --screenshot-at 4.5

clean:
	rm -rf build
