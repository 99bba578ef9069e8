# Quick start:  make run   (build and start the program)
#               make test  (build and run every test)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The instrumented builds use clang; g++ has the sanitizers too, but not
# libFuzzer.
CLANG ?= clang++-14
FUZZ_SECONDS ?= 60

.PHONY: build run test bench sanitize fuzz-build fuzz clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/plotkeep

test: build
	tests/install-peers
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	bench/run

# The whole test suite, end-to-end runs included, under ASan and UBSan.
sanitize:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=$(CLANG) \
	    -DPLOTKEEP_SANITIZE=ON -DPLOTKEEP_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	tests/install-peers
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

fuzz-build:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(CLANG) \
	    -DPLOTKEEP_FUZZ=ON -DPLOTKEEP_TESTS=OFF -DPLOTKEEP_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS, all at once.
fuzz: fuzz-build
	tests/fuzz/run $(FUZZ_SECONDS) build-fuzz

clean:
	rm -rf $(BUILD) build-asan build-fuzz
