# make run   builds and starts Fendral
# make test  builds and runs every test
# make bench builds Fendral and its two baselines and measures them
# Both install what is missing first (Debian packages, through apt-get).
PRESET ?= default
BUILD  ?= build
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test bench clean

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

# Arguments for the driver, e.g. BENCH_ARGS="--runs 20 --idle-seconds 10".
BENCH_ARGS ?=
bench: build
	@FENDRAL_EXTRA_PACKAGES="$$(grep -v '^#' bench/packages.txt | tr '\n' ' ')" scripts/setup.sh
	@cmake -S bench -B $(BUILD)/bench -G Ninja >/dev/null
	@cmake --build $(BUILD)/bench
	@$(BUILD)/bench/fendral_bench --fendral $(BUILD)/fendral --qt $(BUILD)/bench/qt_minimum \
		--xlib $(BUILD)/bench/xlib_floor --out $(BUILD)/bench/results.txt \
		--samples $(BUILD)/bench/samples.txt $(BENCH_ARGS)

clean:
	rm -rf $(BUILD)
