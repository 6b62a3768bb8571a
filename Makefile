# The two commands of the README, and the plugin's install and package steps.
.PHONY: all build demo test bench install uninstall package clean

JOBS ?= $(shell nproc)

all: build

build:
	scripts/deps.sh demo
	cmake -S . -B build >/dev/null
	cmake --build build -j$(JOBS)

demo:
	scripts/deps.sh demo
	scripts/demo.sh

test:
	scripts/deps.sh test
	scripts/test.sh

bench:
	scripts/deps.sh test
	bench/run.sh

clean:
	rm -rf build build-asan build-fuzz
