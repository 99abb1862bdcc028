# Two commands for a newcomer: `make run` and `make test`. CMake does the real work.
#   make run       the program alone, built in $(RUN_BUILD), started in $(WORKDIR)
#   make test      every test but the exhaustive one, built in $(BUILD)
#   make install   the program and its manual under $(PREFIX) (and $(DESTDIR))
#   make deb       a Debian package of it, in $(RUN_BUILD)
#   make lint      the layout (.clang-format) and the checks (.clang-tidy) of every source
#   make format    the layout applied in place
BUILD ?= build
RUN_BUILD ?= build-run
WORKDIR ?= measurements
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

# The program alone, as a user runs it: no tests, no benchmarks. Ninja finds nothing to do in
# a few milliseconds, so a second `make run` starts at once.
RUN_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRTO_TESTS=OFF -DMIRTO_BENCH=OFF
# The hardening a Debian package is built with.
RUN_FLAGS += -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now"

.PHONY: run program test build deps configure install deb bench lint format clean

# Quiet: the menu should come up on a clean screen. The build's output is kept in a log and
# shown only when the build fails. CMake reconfigures by itself when a CMakeLists.txt changes.
run: program
	@mkdir -p $(WORKDIR)
	@cd $(WORKDIR) && exec $(abspath $(RUN_BUILD))/mirto

program:
	@scripts/install-deps run
	@test -f $(RUN_BUILD)/build.ninja || { echo "Building MIRTO in $(RUN_BUILD) ..."; \
	  mkdir -p $(RUN_BUILD) && cmake -S . -B $(RUN_BUILD) $(RUN_FLAGS) >$(RUN_BUILD)/configure.log 2>&1 || \
	  { cat $(RUN_BUILD)/configure.log; exit 1; }; }
	@cmake --build $(RUN_BUILD) -j $(JOBS) >$(RUN_BUILD)/build.log 2>&1 || \
	  { cat $(RUN_BUILD)/build.log; exit 1; }

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE exhaustive

deps:
	@scripts/install-deps test

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

install: program
	DESTDIR=$(DESTDIR) cmake --install $(RUN_BUILD) --prefix $(PREFIX) --strip --component Unspecified

deb: program
	@scripts/install-deps deb
	cd $(RUN_BUILD) && cpack -G DEB
	@ls $(RUN_BUILD)/*.deb
# One table of the program's figures beside its peers', from a Release build of its own.

bench:
	@scripts/install-deps test
	@scripts/install-deps bench
	@scripts/bench

# clang-tidy reads the compile commands of $(BUILD), which configuring writes.
SOURCES = $(shell find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
CLANG_FORMAT ?= clang-format
RUN_CLANG_TIDY ?= run-clang-tidy

lint: configure
	@echo "$(CLANG_FORMAT) --dry-run -Werror over src tests bench fuzz"
	@$(CLANG_FORMAT) --dry-run -Werror $(SOURCES)
	$(RUN_CLANG_TIDY) -p $(BUILD) -quiet -j $(JOBS) '/(src|tests|bench|fuzz)/' >$(BUILD)/clang-tidy.log 2>&1 || \
	  { grep -v '^clang-tidy' $(BUILD)/clang-tidy.log; exit 1; }

format:
	$(CLANG_FORMAT) -i $(SOURCES)

clean:
	rm -rf $(BUILD) $(RUN_BUILD)
