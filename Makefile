# Quick start:  make run   (build and start the program)
#               make test  (build and run every test)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: configure build run test bench clean

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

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

clean:
	rm -rf $(BUILD)
