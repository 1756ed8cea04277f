# The two entry points: `make run` and `make test`. Both install what is
# missing first, so they work on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)

# The compiler cache keys on paths relative to the checkout, so a fresh clone
# in another folder (as CI makes) reuses what a build of the same sources
# left in the cache; the sanitizer build's debug information names the build
# folder, which must not count either. The sloppiness lets precompiled
# headers be cached, and headers generated during the build (protoc, moc)
# count by their content, not their fresh time stamps.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
CTEST_FLAGS ?= --output-on-failure -j $(JOBS) --timeout 300

.PHONY: run run-debug test deps build-app build-dev build-ci build-asan test-ci test-asan lint format clean

deps:
	./scripts/install_deps.sh

# What `make run` starts is the program a user runs: optimised, and built
# alone (no tests, no benchmarks), so a first run on a fresh machine compiles
# only what the program needs.
build-app: deps
	cmake --preset app
	cmake --build --preset app -j $(JOBS)

run: build-app
	./build/app/bin/mivor

build-dev: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

# The unoptimised program with debug information, for a debugger; only the
# program is built, though the dev preset also holds the tests.
run-debug: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS) --target mivor
	./build/dev/bin/mivor

build-ci: deps
	cmake --preset ci
	cmake --build --preset ci -j $(JOBS)

build-asan: deps
	cmake --preset ci-asan
	cmake --build --preset ci-asan -j $(JOBS)

test-ci: build-ci
	ctest --test-dir build/ci $(CTEST_FLAGS)

test-asan: build-asan
	ctest --test-dir build/ci-asan $(CTEST_FLAGS) -LE slow

lint:
	cmake -DSOURCE_DIR=$(CURDIR) -P cmake/lint_sources.cmake

test: lint test-ci test-asan

format: deps
	find src tests bench native \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | xargs -0 clang-format -i

clean:
	rm -rf build
