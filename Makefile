# make run   - install what the program needs, build it, start the interactive program
# make test  - install what the tests need too, build everything, run every test
# make bench - build with the benchmarks and run them
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all setup setup-run configure configure-run build program run test bench clean format

all: build

setup:
	@./scripts/setup.sh test

setup-run:
	@./scripts/setup.sh run

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNWELL_TESTS=ON $(CMAKE_FLAGS) >/dev/null

configure-run: setup-run
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNWELL_TESTS=OFF $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone: no test suite, so no test packages.
program: configure-run
	@cmake --build $(BUILD) -j $(JOBS) --target tarnwell

run: program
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
