# Two commands for a newcomer: `make run` and `make test`. CMake does the real work.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test build deps configure clean

run: build
	./$(BUILD)/mirto

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE exhaustive

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# One table of the program's figures beside its peers', from a Release build of its own.
.PHONY: bench
bench:
	@scripts/install-deps test
	@scripts/install-deps bench
	@scripts/bench

clean:
	rm -rf $(BUILD)
