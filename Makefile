# Thin wrapper over the CMake presets. Each target first installs the Debian
# packages it needs (scripts/setup: as root it runs apt-get, otherwise it
# prints the command to run and stops).
#   make demo     build everything and run the built-in examples
#   make check    build and run every test, normally and under the sanitizers
#   make check-tsan  the War laboratory's tests under ThreadSanitizer (clang)
#   make bench    build the benchmarks (preset bench) without running them
#   make install PREFIX=DIR   a Release build (preset release) installed into DIR
#   make deb      the Debian packages of a Release build (preset release), in build/packages
#   make lint     clang-tidy and cppcheck over the sources
.PHONY: all setup demo check check-dev check-asan check-tsan bench install deb lint clean

# cmake --build runs make again below this one; keep its directory notes out.
MAKEFLAGS += --no-print-directory

# The presets name no job counts: cmake --build and ctest take them from
# these, one job a CPU unless already set in the environment.
NPROC := $(shell nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(NPROC)
export CTEST_PARALLEL_LEVEL ?= $(NPROC)

# The package groups of scripts/setup; a target that needs more adds its own.
SETUP_GROUPS = build lab python
# The tests of the dev preset include the Debian packages' (lintian,
# mmdebstrap), and make deb needs dpkg-shlibdeps.
check check-dev deb: SETUP_GROUPS += package
PREFIX = /usr/local

all: setup
	cmake --preset dev >/dev/null
	cmake --build --preset dev

setup:
	@./scripts/setup $(SETUP_GROUPS)

demo: all
	./scripts/demo build/dev

check: check-dev check-asan

check-dev: setup
	cmake --preset dev >/dev/null
	cmake --build --preset dev
	ctest --preset dev

check-asan: setup
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

check-tsan: setup
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan
	ctest --preset tsan

bench: SETUP_GROUPS += bench
bench: setup
	cmake --preset bench >/dev/null
	cmake --build --preset bench

install: setup
	cmake --preset release >/dev/null
	cmake --build --preset release
	cmake --install build/release --prefix "$(PREFIX)"

deb: setup
	cmake --preset release >/dev/null
	cmake --build --preset release
	cpack -G DEB --config build/release/CPackConfig.cmake -B build/packages
	@ls build/packages/*.deb

clean:
	rm -rf build

lint: SETUP_GROUPS += lint
lint: all
	./scripts/lint build/dev
