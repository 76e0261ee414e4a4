# The two commands of the README:
#   make run   installs what is missing, builds, and starts the editor zvdesign
#   make test  installs what is missing, builds, and runs the whole test suite
BUILD_DIR ?= build
BUILD_TYPE ?= Release
# A second, Debug build with AddressSanitizer and UBSan runs the same tests first.
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
# Fuzzing (clang, libFuzzer): every target runs FUZZ_SECONDS on its corpus.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all setup configure build build-asan cups-backend run test bench fuzz clean

all: build

setup:
	@bash scripts/setup.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: setup $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

$(ASAN_DIR)/build.ninja:
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_BUILD_BENCH=OFF

build-asan: setup $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)

# The zvcom CUPS backend of serial label printers, only on request and as the
# administrator: root-owned copies of the backend and its port monitor in
# /usr/lib/zelvo/cups, linked from /usr/lib/cups/backend (see README.md).
cups-backend: build
	@bash scripts/install-cups-backend.sh $(BUILD_DIR)

run: build
	@bash scripts/run-editor.sh $(BUILD_DIR)

test: build build-asan
	@bash scripts/run-tests.sh $(BUILD_DIR) $(ASAN_DIR)

bench: build
	@bash scripts/setup.sh --bench
	@for b in $(BUILD_DIR)/bench/bin/*; do [ -x "$$b" ] && "$$b"; done

$(FUZZ_DIR)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZV_FUZZ=ON -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF

fuzz: setup $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) --target zv_fuzz_targets -j $(JOBS)
	@bash scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
