# Quick start:  make run   (build and start the program)
#               make test  (build and run every test)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The instrumented builds use clang; g++ has the sanitizers too, but not
# libFuzzer.
CLANG ?= clang++-14
FUZZ_SECONDS ?= 60
# WERROR=ON makes every warning an error (CI builds so).
WERROR ?= OFF
# Reports name functions and lines when the symbolizer is found.
SYMBOLIZER = $(firstword $(wildcard /usr/lib/llvm-14/bin/llvm-symbolizer))
ifneq ($(SYMBOLIZER),)
export ASAN_SYMBOLIZER_PATH ?= $(SYMBOLIZER)
endif

.PHONY: configure build run test bench sanitize fuzz-build fuzz clean

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOTKEEP_WERROR=$(WERROR)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: starting it needs neither GoogleTest nor the tests.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target plotkeep
	./$(BUILD)/plotkeep

test: build
	tests/install-peers
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

bench: build
	bench/run

# The whole test suite, end-to-end runs included, under ASan and UBSan. The
# reports go to files, so that those of the program run in a terminal by the
# end-to-end tests are seen as well; any report fails the run.
SANITIZER_LOG = $(CURDIR)/build-asan/sanitizer-report
sanitize:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=$(CLANG) \
	    -DPLOTKEEP_SANITIZE=ON -DPLOTKEEP_BENCH=OFF -DPLOTKEEP_WERROR=$(WERROR)
	cmake --build build-asan -j $(JOBS)
	tests/install-peers
	rm -f $(SANITIZER_LOG).*
	ASAN_OPTIONS=log_path=$(SANITIZER_LOG) \
	UBSAN_OPTIONS=log_path=$(SANITIZER_LOG):print_stacktrace=1 \
	    ctest --test-dir build-asan --output-on-failure -j $(JOBS); status=$$?; \
	if ls $(SANITIZER_LOG).* >/dev/null 2>&1; then \
	    cat $(SANITIZER_LOG).*; echo "sanitizer reports: $(SANITIZER_LOG).*"; exit 1; \
	fi; exit $$status

fuzz-build:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(CLANG) \
	    -DPLOTKEEP_FUZZ=ON -DPLOTKEEP_TESTS=OFF -DPLOTKEEP_BENCH=OFF -DPLOTKEEP_WERROR=$(WERROR)
	cmake --build build-fuzz -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS, no more at once than there are cores.
fuzz: fuzz-build
	tests/fuzz/run $(FUZZ_SECONDS) build-fuzz

clean:
	rm -rf $(BUILD) build-asan build-fuzz
