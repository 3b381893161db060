# Thin wrapper over the CMake presets.
#   make demo    build everything and run the built-in examples
#   make check   build and run every test, normally and under the sanitizers
.PHONY: all demo check check-dev check-asan lint clean

all:
	cmake --preset dev >/dev/null
	cmake --build --preset dev

demo: all
	./scripts/demo build/dev

check: check-dev check-asan

check-dev:
	cmake --preset dev >/dev/null
	cmake --build --preset dev
	ctest --preset dev

check-asan:
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

clean:
	rm -rf build

lint: all
	./scripts/lint build/dev
