# Thin wrappers over the CMake presets.
.PHONY: deps build run test asan-test clean

deps:
	@tools/check-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default

# Starts primer on the built-in example model; type commands, end with C_QUIT.
run: build
	./build/bin/primer -i SHIL -o LIQ,CHOC

test: build
	ctest --preset default

asan-test: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

clean:
	rm -rf build build-asan
