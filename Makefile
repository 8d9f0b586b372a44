# make run: install what is missing, build, start the program.
# make test: the same set-up, then every test in the optimised and the sanitizer build, and
# each fuzzer for a short while.
# make fuzz: each fuzzer for FUZZ_SECONDS (default 60) seconds, one after the other.
# make soak: a million random keys through the program and kernel in the sanitizer build.
# make package: the Debian package, build/default/cube3d_<version>_<arch>.deb.
.PHONY: run test build deps bench fuzz soak package clean

PRESETS := default sanitize fuzz
FUZZ_SECONDS ?= 60

run: build
	./build/default/cube3d

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default

test: deps
	@set -e; for preset in $(PRESETS); do \
	    cmake --preset $$preset $$([ $$preset = fuzz ] && echo -DCUBE3D_FUZZ_SECONDS=10) >/dev/null; \
	    cmake --build --preset $$preset; \
	    ctest --preset $$preset; \
	done

bench: build
	./build/default/cube3d-bench
	scripts/replay-bench
	tests/bench/terminal-bench
	tests/bench/terminal-bench build/default/cube3d 160x50
	./build/default/cube3d-terminal-graphics-bench
	tests/bench/window-bench

fuzz: deps
	cmake --preset fuzz -DCUBE3D_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	cmake --build --preset fuzz
	ctest --preset fuzz --timeout $$(($(FUZZ_SECONDS) + 120)) -j1

soak: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	CUBE3D_SOAK_KEYS=1000000 ctest --preset sanitize -R '^Soak\.' --timeout 3600

package: build
	cmake --build --preset default --target package

deps:
	@scripts/install-deps

clean:
	rm -rf build
