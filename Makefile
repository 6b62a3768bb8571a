# The two commands of the README, and the plugin's install and package steps.
.PHONY: all build release demo test bench install uninstall package clean

JOBS ?= $(shell nproc)

all: build

build:
	scripts/deps.sh demo
	cmake -S . -B build-demo -DGRIX_TESTS=OFF >/dev/null
	cmake --build build-demo -j$(JOBS) --target grix

demo:
	scripts/deps.sh demo
	scripts/demo.sh

test:
	scripts/deps.sh test
	scripts/test.sh

bench:
	scripts/deps.sh test
	bench/run.sh

# The installed and packaged program: no tests, no debug paths in the binary.
release:
	scripts/deps.sh demo
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DGRIX_TESTS=OFF >/dev/null
	cmake --build build-release -j$(JOBS) --target grix

install: release
	scripts/install.sh build-release

uninstall:
	scripts/install.sh --uninstall

package: release
	scripts/package.py build-release build-release/grix-$$(sed -n 's/.*kVersion = "\(.*\)".*/\1/p' src/foundation/product.h)-kicad-pcm.zip

clean:
	rm -rf build build-demo build-asan build-fuzz build-release
