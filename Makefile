# make run           builds and starts Fendral
# make test          builds and runs every test
# make package       builds the Debian package build/fendral_*.deb
# make package-test  checks it with lintian, installs it and smoke-tests /usr/bin/fendral
# make bench         builds Fendral and its two baselines and measures them
#                    at 1920x1080, 3840x2160 and 7680x4320 (BENCH_SIZES)
# make test-asan     builds and runs every test under ASan, LeakSanitizer and
#                    UBSan (in build-asan/)
# make fuzz          builds the fuzz target with clang and runs it for
#                    FUZZ_SECONDS (in build-fuzz/; FUZZ_FLAGS go to libFuzzer)
# make stress        the long stress run of random input on Xvfb; STRESS_ACTIONS,
#                    STRESS_SECONDS and STRESS_SEED bound and fix it
# All install what is missing first (Debian packages, through apt-get).
PRESET ?= default
BUILD  ?= build
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
FUZZ_FLAGS   ?=
STRESS_ACTIONS ?= 2000
STRESS_SECONDS ?= 900
STRESS_SEED ?= 1
export STRESS_ACTIONS STRESS_SECONDS STRESS_SEED

.PHONY: all setup configure build run test clean package package-test fuzz test-asan bench stress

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

# Arguments for the driver, e.g. BENCH_ARGS="--runs 20 --idle-seconds 10";
# BENCH_SIZES the screen sizes, each on an X server of its own.
BENCH_ARGS ?=
BENCH_SIZES ?= 1920x1080,3840x2160,7680x4320
bench: build
	@FENDRAL_EXTRA_PACKAGES="$$(grep -v '^#' bench/packages.txt | tr '\n' ' ')" scripts/setup.sh
	@cmake -S bench -B $(BUILD)/bench -G Ninja >/dev/null
	@cmake --build $(BUILD)/bench
	@$(BUILD)/bench/fendral_bench --fendral $(BUILD)/fendral --qt $(BUILD)/bench/qt_minimum \
		--xlib $(BUILD)/bench/xlib_floor --out $(BUILD)/bench/results.txt \
		--samples $(BUILD)/bench/samples.txt --size $(BENCH_SIZES) $(BENCH_ARGS)

stress: build
	@cmake --build $(BUILD) --target stress

clean:
	rm -rf $(BUILD)

# The test preset 'asan' carries the sanitizers' options and the leak
# suppressions (cmake/lsan.supp).
test-asan: setup
	@$(MAKE) --no-print-directory build PRESET=asan BUILD=build-asan
	@ctest --preset asan -j $$(nproc)

fuzz: setup
	@cmake --preset fuzz $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz --target ParseLevelTextFuzz
	@scripts/fuzz.sh build-fuzz/levelrules/fuzz/ParseLevelTextFuzz levelrules/fuzz/corpus \
	    build-fuzz/fuzz-ParseLevelText $(FUZZ_SECONDS) levelrules/fuzz/ParseLevelText.dict \
	    -- $(FUZZ_FLAGS)
