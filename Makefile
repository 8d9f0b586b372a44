# make run: install what is missing, build, start the program.
# make test: the same set-up, then every test in the optimised and the sanitizer build.
# make soak: a million random keys through the program and kernel in the sanitizer build.
.PHONY: run test build deps bench soak clean

PRESETS := default sanitize

run: build
	./build/default/cube3d

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default

test: deps
	@set -e; for preset in $(PRESETS); do \
	    cmake --preset $$preset >/dev/null; \
	    cmake --build --preset $$preset; \
	    ctest --preset $$preset; \
	done

bench: build
	./build/default/cube3d-bench
	scripts/replay-bench
	tests/bench/terminal-bench
	tests/bench/window-bench

soak: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	CUBE3D_SOAK_KEYS=1000000 ctest --preset sanitize -R '^Soak\.' --timeout 3600

deps:
	@scripts/install-deps

clean:
	rm -rf build
