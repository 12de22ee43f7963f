# make run   builds and starts Fendral
# make test  builds and runs every test
# Both install what is missing first (Debian packages, through apt-get).
PRESET ?= default
BUILD  ?= build
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test clean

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

clean:
	rm -rf $(BUILD)
