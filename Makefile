# make run   - install what the program needs, build it, start the interactive program
# make test  - install what the tests need too, build everything, run every test
# make bench - build with the benchmarks and run them
# make install PREFIX=/usr/local [DESTDIR=...] - build and install the program and the library
# make deb   - build the Debian package in build-deb/
# make lint  - the lint gate: clang-format, shellcheck and clang-tidy must report nothing
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DEB_BUILD ?= build-deb

# CMake's own progress lines only: the makes it runs below this one would otherwise announce
# every directory they enter and leave.
MAKEFLAGS += --no-print-directory

.PHONY: all setup setup-run setup-package configure configure-run build program run test bench install deb clean format lint

all: build

setup:
	@./scripts/setup.sh test

setup-run:
	@./scripts/setup.sh run

setup-package:
	@./scripts/setup.sh package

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
	@$(MAKE) build BUILD=build-bench CMAKE_FLAGS="-DTARNWELL_BENCH=ON -DTARNWELL_TESTS=OFF"
	./bench/run.sh build-bench
	./bench/cli.sh build-bench
	./tests/recover/real_files.sh build-bench/real_files
	TARNWELL_REAL_FILES=build-bench/real_files ./build-bench/tarnwell_recover_bench
	./bench/rescue.sh build-bench

# The program, the library and the man page: no test suite, so no test packages.
install: setup-package
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNWELL_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# Built with Debian's hardening flags (dpkg-buildflags, all of them) and the prefix /usr, in a
# folder of its own so that the test build keeps its settings; the C library, ncurses and the
# C++ runtime stay shared, as Debian wants (TARNWELL_STATIC=OFF, TARNWELL_STATIC_RUNTIME=OFF), and
# dpkg-shlibdeps names them as dependencies.
deb: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
deb: setup-package
	@cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNWELL_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr -DTARNWELL_STATIC=OFF -DTARNWELL_STATIC_RUNTIME=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

lint: build
	./scripts/lint.sh $(BUILD)

format:
	@clang-format -i $$(git ls-files '*.c' '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-bench $(DEB_BUILD)
