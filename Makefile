# make run: install what the program needs and is missing, build the program and its drivers,
# start the program.
# make test: install what the tests need and is missing, then the house style (clang-format and
# clang-tidy find nothing), every test in the optimised and the sanitizer build, each fuzzer
# for a short while, the Windows and web builds with their tests under wine and node, and the
# web page in a headless Chromium; every build treats a compiler warning as an error.
# make web: install what the web page needs and is missing, and build it into build/web/
# (index.html and what it loads: open it from the disk, or put the folder on any web server).
# make style: the house style alone.
# make fuzz: each fuzzer for FUZZ_SECONDS (default 60) seconds, one after the other.
# make soak: a million random keys through the program and kernel in the sanitizer build.
# make package: install what the package needs and is missing, and build the Debian package,
# build/default/cube3d_<version>_<arch>.deb.
# make windows: install what the Windows build needs and is missing, and build the Windows
# program, cross-built, as build/windows/cube3d-<version>-windows-x86_64.zip and an installer,
# cube3d-<version>-windows-x86_64-setup.exe.
.PHONY: run web windows test style build deps bench fuzz soak package clean

# The web and Windows builds come first: the native builds' tests run the page in a browser and
# the Windows program under wine, as a user would.
PRESETS := web windows default sanitize fuzz
FUZZ_SECONDS ?= 60
# The project's version, as the build folder $(1) was configured with it.
version = $$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/$(1)/CMakeCache.txt)

# The program alone, with every driver it loads (building cube3d builds them); the tests and
# benchmarks are left for make test. One line in English comes first, since the program's own
# legend is in Russian.
run:
	@scripts/install-deps run
	cmake --preset default >/dev/null
	cmake --build --preset default --target cube3d
	@echo "cube3d: the legend that follows is in Russian; press Enter to start the cube, keys 1-8 turn and move it, Esc ends."
	./build/default/cube3d

web:
	@scripts/install-deps web
	cmake --preset web >/dev/null
	cmake --build --preset web --target page
	@echo "make web: the page is build/web/index.html (open it, or serve the folder build/web/)"

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default

test: deps style
	@set -e; for preset in $(PRESETS); do \
	    cmake --preset $$preset $$([ $$preset = fuzz ] && echo -DCUBE3D_FUZZ_SECONDS=10) >/dev/null; \
	    cmake --build --preset $$preset; \
	    if [ $$preset = windows ]; then \
	        cmake --build --preset windows --target package >/dev/null; scripts/ctest-windows; \
	    else ctest --preset $$preset; fi; \
	done

# clang-tidy reads the default build's compile_commands.json; the driver that must not build
# is left out.
style: deps
	git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
	cmake --preset default >/dev/null
	@run-clang-tidy -p build/default -j $$(nproc) -quiet '^(?!.*/tests/kit/program_driver\.cpp$$)' \
	    >build/clang-tidy.log 2>&1 || { grep -E -A3 '(error|warning): ' build/clang-tidy.log; \
	    echo "clang-tidy: findings above (all of it in build/clang-tidy.log)"; exit 1; }

bench: build web
	./build/default/cube3d-bench
	./build/default/cube3d-png-writer-bench --benchmark_repetitions=5 \
	    --benchmark_report_aggregates_only=true
	scripts/replay-bench
	tests/bench/terminal-bench
	tests/bench/terminal-bench build/default/cube3d 160x50
	tests/bench/terminal-start --silent build/default/cube3d 10
	./build/default/cube3d-terminal-graphics-bench
	tests/bench/window-bench
	CUBE3D_RECORD=build/bench.gif tests/bench/terminal-bench
	CUBE3D_RECORD=build/bench.gif tests/bench/terminal-bench build/default/cube3d 160x50
	CUBE3D_RECORD=build/bench.gif tests/bench/window-bench
	tests/bench/web-bench
	@if [ -x build/windows/cube3d.exe ]; then ./build/default/cube3d-windows-window-bench; \
	else echo "cube3d-windows-window-bench: make windows first"; fi

fuzz: deps
	cmake --preset fuzz -DCUBE3D_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	cmake --build --preset fuzz
	ctest --preset fuzz --timeout $$(($(FUZZ_SECONDS) + 120)) -j1

soak: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	CUBE3D_SOAK_KEYS=1000000 ctest --preset sanitize -R '^Soak\.' --timeout 3600

# make package and make windows build what their packages hold, then run cpack (CPack's own
# package target would build the tests and benchmarks first), and end by naming what they made.
package:
	@scripts/install-deps package
	cmake --preset default >/dev/null
	cmake --build --preset default --target cube3d_package_contents
	cd build/default && cpack >/dev/null
	@echo "make package: build/default/cube3d_$(call version,default)_$$(dpkg --print-architecture).deb"

windows:
	@scripts/install-deps windows
	cmake --preset windows >/dev/null
	cmake --build --preset windows --target cube3d_package_contents
	cd build/windows && cpack >/dev/null
	@name=build/windows/cube3d-$(call version,windows)-windows-x86_64; \
	echo "make windows: $$name.zip and the installer $$name-setup.exe"

deps:
	@scripts/install-deps

clean:
	rm -rf build
