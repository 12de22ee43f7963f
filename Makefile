# make run   builds and starts Fendral
# make test  builds and runs every test
# make package       builds the Debian package build/fendral_*.deb
# make package-test  checks it with lintian, installs it and smoke-tests /usr/bin/fendral
# Both install what is missing first (Debian packages, through apt-get).
PRESET ?= default
BUILD  ?= build
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test clean package package-test

all: build

setup:
	@scripts/setup.sh

configure: setup
	@cmake --preset $(PRESET) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

run: build
	@if [ -x $(BUILD)/fendral ]; then $(BUILD)/fendral; else echo "no program built yet"; fi

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)

package: build
	@rm -f $(BUILD)/fendral_*.deb
	@cmake --build $(BUILD) --target package

package-test: package
	@scripts/package-test.sh $(BUILD)

clean:
	rm -rf $(BUILD)
