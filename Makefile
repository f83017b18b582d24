# Wraps CMake. `make run` and `make test` install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
# The tests spend much of their time waiting on their peers, timers and
# child programs, so on a small machine twice as many run at once as it has
# cores; from four cores on, one per core keeps the cores busy.
TEST_JOBS ?= $(shell n=$$(nproc); [ $$n -lt 4 ] && n=$$((2 * n)); echo $$n)
FUZZ_SECONDS ?= 60
BUILD ?= build

export CCACHE_DIR ?= $(HOME)/.cache/norvale-ccache
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := time_macros,include_file_mtime,include_file_ctime

CMAKE_COMMON := -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: all deps build test run bench fuzz tsan clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD)/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVALE_TESTS=OFF
	cmake --build $(BUILD)/release -j $(JOBS)

# The client on the local road (scripts/run-client.sh): the local service
# and an sshd stand in for the service, all in namespaces of its own (root,
# through sudo when needed); the run folder is $(BUILD)/release/run.
run: build
	bash scripts/run-client.sh --build $(BUILD)/release

test: deps
	cmake -S . -B $(BUILD)/test $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DNORVALE_SANITIZE=ON
	cmake --build $(BUILD)/test -j $(JOBS)
	cd $(BUILD)/test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(TEST_JOBS) --timeout 300

# The test executables run under ThreadSanitizer (with the programs their
# tests start), and the ctest prefixes of their tests; of the service layer
# only the shared screen's change collection, which reporters on many
# threads share, the VNC viewer endpoint's owner and message threads, and the
# file streams' request tracking, object cache, client and cross-thread
# aborts, the clipboard server, client and stream with its copy job end to
# end, the session recorder's connectors, the bitmap content painted while
# events arrive and relayed while it receives, metafile tiles coded on several threads with the
# metafile content's events sent on between servers, the shared screen's
# tree over the loopback channel with its records built by racing threads,
# and the URP connection and input objects between their owner, network and
# server threads (ctest entries are per suite, "<prefix>.<Suite>").
TSAN_TARGETS := manager_tests serialization_tests tunnel_tests norvale_service_tests watchrun_tests service_layer_tests
TSAN_TESTS := ^(manager|serialization|tunnel|norvale_service|watchrun)\.|^service_layer\.(ConcurrentReports|ChangeCollector|ExportInterface|VncConcurrency|ActionTracker|ObjectCache|StreamServer|RecorderConnector|RecorderRecording|ClipboardConcurrency|CopyClipboard|BmpContentThreads|StreamClient|StreamEndToEnd|ClipboardServer|ClipboardClient|ClipboardEndToEnd|ClipboardStream|StreamObject|WindowTreeChannel|WindowTreeRecords|UrpConnectionTest|UrpConnectionOverSocks5Test|InputControl|InputControlEndToEnd|PointerMouseEndToEnd|EmfTile|EmfContentEvents|BmpContentRelayThreads|WindowNodePainting|WindowManagerPaintingTest|WindowRecordingLayer|WindowStoreLists|WindowManagerRecordingEndToEnd|WindowTreePaintingChannel|RecorderSuitesInOneProcess)($$|\.)

tsan: deps
	cmake -S . -B $(BUILD)/tsan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DNORVALE_TSAN=ON
	cmake --build $(BUILD)/tsan -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(BUILD)/tsan && TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/scripts/tsan.supp \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -R '$(TSAN_TESTS)' -E 'CrashReport'

bench: deps
	cmake -S . -B $(BUILD)/bench $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DNORVALE_TESTS=OFF -DNORVALE_BENCH=ON
	cmake --build $(BUILD)/bench -j $(JOBS)
	@set -e; for b in $(BUILD)/bench/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

# Each target starts from the valid inputs kept in fuzz/<library>/corpus/
# <target without "fuzz_">/ beside what earlier runs found; what it finds
# goes to the build's own corpus.
fuzz: deps
	cmake -S . -B $(BUILD)/fuzz $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVALE_TESTS=OFF -DNORVALE_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	@set -e; for f in $(BUILD)/fuzz/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; echo "== $$f"; \
	  mkdir -p $(BUILD)/fuzz/corpus/$$(basename $$f); \
	  seeds=$$(name=$$(basename $$f); ls -d fuzz/*/corpus/$${name#fuzz_} 2>/dev/null || true); \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $(BUILD)/fuzz/corpus/$$(basename $$f) $$seeds; done

clean:
	rm -rf $(BUILD)
