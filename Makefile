# make run   builds and starts Fendral
# make test  builds and runs every test
# Both install what is missing first (Debian packages, through apt-get).
# make stress  the long stress run of random input on Xvfb; STRESS_ACTIONS,
#              STRESS_SECONDS and STRESS_SEED bound and fix it
PRESET ?= default
BUILD  ?= build
CMAKE_FLAGS ?=
STRESS_ACTIONS ?= 2000
STRESS_SECONDS ?= 900
STRESS_SEED ?= 1
export STRESS_ACTIONS STRESS_SECONDS STRESS_SEED

.PHONY: all setup configure build run test stress clean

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

stress: build
	@cmake --build $(BUILD) --target stress

clean:
	rm -rf $(BUILD)
