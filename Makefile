# make run   - set up, build, start the interactive program
# make test  - set up, build, run every test
# make bench - build with the benchmarks and run them
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test bench clean format

all: build

setup:
	@./scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tarnwell

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench:
	@$(MAKE) --no-print-directory build BUILD=build-bench CMAKE_FLAGS="-DTARNWELL_BENCH=ON -DTARNWELL_TESTS=OFF"
	./bench/run.sh build-bench

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-bench
