# The two set-up commands: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build demo test check bench package clean

all: build

# The Debian packages the build and the tests need, installed if missing.
deps:
	@./tools/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDREL_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Builds the monitor and starts it on its built-in simulated receiver.
demo: build
	@if [ ! -x $(BUILD)/vandrel ]; then echo "make demo: the monitor does not exist yet" >&2; exit 1; fi
	$(BUILD)/vandrel --com1=sim://

# The quick round: one build, every test.
check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Everything CI runs: warnings as errors, then every test again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, and each fuzz target for a bounded time. The ctest
# summary of the last round comes last.
test: deps
	./tools/test-all

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf build build-*

# A Debian package of the program and its manual page.
package:
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DVANDREL_TESTS=OFF -DVANDREL_BENCH=OFF >/dev/null
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack
