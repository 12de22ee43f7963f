# make run           builds Fendral alone and starts it
# make test          builds everything and runs every test
# make package       builds the Debian package build/fendral_*.deb
# make package-test  checks it with lintian, installs it and smoke-tests /usr/bin/fendral
# make bench         builds Fendral and its two baselines and measures them
#                    at 1920x1080, 3840x2160 and 7680x4320 (BENCH_SIZES), on
#                    Xvfb, then on headless sway and weston (BENCH_WAYLAND)
# make test-asan     builds and runs every test under ASan, LeakSanitizer and
#                    UBSan (in build-asan/)
# make fuzz          builds the fuzz targets (the level reader, the EDID reader)
#                    with clang and runs each for FUZZ_SECONDS (in build-fuzz/;
#                    FUZZ_FLAGS go to libFuzzer)
# make format-check  checks the C++ sources against .clang-format
# make screenshot    takes docs/screenshot.png from the built program
# make stress        the long stress run of random input on Xvfb; STRESS_ACTIONS,
#                    STRESS_SECONDS and STRESS_SEED bound and fix it
# Each first installs what it needs and is missing (Debian packages, through
# apt-get): the lists in scripts/packages/, run.txt for all of them, test.txt
# for the tests, and one list each for the package, the fuzzing, the bench,
# the formatting check.
PRESET ?= default
BUILD  ?= build
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
FUZZ_FLAGS   ?=
STRESS_ACTIONS ?= 2000
STRESS_SECONDS ?= 900
STRESS_SEED ?= 1
export STRESS_ACTIONS STRESS_SECONDS STRESS_SEED

SETUP := scripts/setup.sh
# A build folder configured for the first time builds no tests, so that the
# run list is enough; `make test` turns them on, and later runs keep them.
CONFIGURE = cmake --preset $(1) $$([ -f $(2)/CMakeCache.txt ] || echo -DBUILD_TESTING=OFF) \
	$(CMAKE_FLAGS) >/dev/null

.PHONY: all setup configure build run test clean package package-test fuzz test-asan bench stress \
	format-check screenshot

all: build

setup:
	@$(SETUP) run

configure: setup
	@$(call CONFIGURE,$(PRESET),$(BUILD))

build: configure
	@cmake --build $(BUILD) --target fendral

run: build
	@$(BUILD)/fendral

test:
	@$(SETUP) run test
	@cmake --preset $(PRESET) -DBUILD_TESTING=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)
	@ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)

package:
	@$(SETUP) run package
	@$(call CONFIGURE,$(PRESET),$(BUILD))
	@rm -f $(BUILD)/fendral_*.deb
	@cmake --build $(BUILD) --target package

package-test:
	@$(SETUP) run test package
	@$(MAKE) --no-print-directory package
	@scripts/package-test.sh $(BUILD)

# Arguments for the driver, e.g. BENCH_ARGS="--runs 20 --idle-seconds 10";
# BENCH_SIZES the screen sizes, each on an X server of its own and then on
# each headless compositor of BENCH_WAYLAND (none: X11 alone).
BENCH_ARGS ?=
BENCH_SIZES ?= 1920x1080,3840x2160,7680x4320
BENCH_WAYLAND ?= sway,weston
bench:
	@$(SETUP) run bench
	@$(MAKE) --no-print-directory build
	@cmake -S bench -B $(BUILD)/bench -G Ninja >/dev/null
	@cmake --build $(BUILD)/bench
	@$(BUILD)/bench/fendral_bench --fendral $(BUILD)/fendral --qt $(BUILD)/bench/qt_minimum \
		--xlib $(BUILD)/bench/xlib_floor --out $(BUILD)/bench/results.txt \
		--samples $(BUILD)/bench/samples.txt --size $(BENCH_SIZES) --wayland $(BENCH_WAYLAND) \
		$(BENCH_ARGS)

stress:
	@$(SETUP) run test
	@cmake --preset $(PRESET) -DBUILD_TESTING=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) --target stress

# The screenshot script imports the harness in testing/, as the tests do.
screenshot:
	@$(SETUP) run test
	@cmake --preset $(PRESET) -DBUILD_TESTING=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) --target fendral screen_probe
	@PYTHONPATH=testing scripts/make-screenshot.py --program $(BUILD)/fendral \
		--probe $(BUILD)/testing/screen_probe

format-check:
	@$(SETUP) format
	@git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD)

# The test preset 'asan' carries the sanitizers' options and the leak
# suppressions (cmake/lsan.supp).
test-asan:
	@$(SETUP) run test asan
	@cmake --preset asan -DBUILD_TESTING=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-asan
	@ctest --preset asan -j $$(nproc)

fuzz:
	@$(SETUP) run fuzz
	@$(call CONFIGURE,fuzz,build-fuzz)
	@cmake --build build-fuzz --target ParseLevelTextFuzz EdidFuzz
	@scripts/fuzz.sh build-fuzz/levelrules/fuzz/ParseLevelTextFuzz levelrules/fuzz/corpus \
	    build-fuzz/fuzz-ParseLevelText $(FUZZ_SECONDS) levelrules/fuzz/ParseLevelText.dict \
	    -- $(FUZZ_FLAGS)
	@scripts/fuzz.sh build-fuzz/display/fuzz/EdidFuzz display/fuzz/corpus \
	    build-fuzz/fuzz-Edid $(FUZZ_SECONDS) -- $(FUZZ_FLAGS)
