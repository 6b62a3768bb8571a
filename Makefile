# The two commands of the README, and the plugin's install and package steps.
# The builds are CMake presets (CMakePresets.json); the version is CMake's.
.PHONY: all build release demo test bench install uninstall package clean

JOBS ?= $(shell nproc)

all: build

build:
	scripts/deps.sh demo
	cmake --preset demo >/dev/null
	cmake --build --preset demo -j$(JOBS)

demo:
	scripts/deps.sh demo
	scripts/demo.sh

test:
	scripts/deps.sh test
	scripts/test.sh

bench:
	scripts/deps.sh test
	bench/run.sh

# The installed and packaged program: optimised, warnings are errors, no tests.
release:
	scripts/deps.sh demo
	cmake --preset release >/dev/null
	cmake --build --preset release -j$(JOBS)

# KICAD_VERSION=9.0 or PLUGIN_DIR=<folder> choose the target (see scripts/install.sh).
install: release
	scripts/install.sh build-release

uninstall:
	scripts/install.sh --uninstall

# build-release/grix-<version>-kicad-pcm.zip
package: release
	cmake --build --preset release --target pcm

clean:
	rm -rf build build-demo build-asan build-fuzz build-release
