# Quick start:  make run   (build and start the program)
#               make test  (build and run every test)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: build run test bench clean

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

clean:
	rm -rf $(BUILD)
