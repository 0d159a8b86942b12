# Entry points; the README's two commands call `run` and `test`.
CMAKE ?= cmake
CTEST ?= ctest
TSAN_TARGETS ?= test_data test_utils test_ai test_models test_core_speech test_commands_transcription
# Test programs `make test-asan` builds and runs. By default the suites that parse outside
# input (requests, files, replies, probes, logs), which keeps CI well inside its time on two
# cores; ASAN_TARGETS= (empty) runs every suite but the window tests. The fuzz targets run either way.
ASAN_INPUT_TARGETS = test_ipc test_utils test_core_speech_gpu test_core_links test_core_dataservices test_core_media test_core_transcription test_core_export test_ai
ASAN_TARGETS ?= $(ASAN_INPUT_TARGETS)

# `make fuzz`: each fuzz target under libFuzzer (clang, ASan + UBSan) for this many seconds.
FUZZ_SECONDS ?= 60
# Longest input libFuzzer makes; the committed huge seeds are still read whole.
FUZZ_MAX_LEN ?= 4096

# `make install`: the installed tree below this prefix (DESTDIR is honoured too).
PREFIX ?= /usr/local

.PHONY: build run dev test test-unit test-tsan test-asan fuzz bench package install clean

build:
	$(CMAKE) --preset default
	$(CMAKE) --build --preset default

run: build
	./build/default/pelmora

# The app's development build beside Vite's development server (127.0.0.1:1420).
dev:
	$(CMAKE) --preset dev
	$(CMAKE) --build --preset dev --target pelmora
	scripts/dev

test: test-unit test-tsan test-asan

test-unit: build
	$(CTEST) --preset default

test-tsan:
	@targets=""; for t in $(TSAN_TARGETS); do [ -d tests/$$(echo $${t#test_} | tr _ /) ] && targets="$$targets $$t"; done; \
	if [ -z "$$targets" ]; then echo "no ThreadSanitizer suites yet"; exit 0; fi; \
	$(CMAKE) --preset tsan && \
	$(CMAKE) --build --preset tsan --target $$targets && \
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" $(CTEST) --preset tsan


# The suites of ASAN_TARGETS under AddressSanitizer and UndefinedBehaviorSanitizer (clang),
# with each fuzz target replaying its seeds and fuzzing for a few seconds. That build
# embeds web/dist as it is, so the front end is built first.
test-asan:
	$(CMAKE) --preset default
	$(CMAKE) --build --preset default --target pelmora_frontend
	$(CMAKE) --preset asan -DPELMORA_TEST_TARGETS="$$(echo $(ASAN_TARGETS) | tr ' ' ';')"
	$(CMAKE) --build --preset asan $(if $(strip $(ASAN_TARGETS)),--target $(ASAN_TARGETS) fuzz_targets)
	$(CTEST) --preset asan

# New inputs go to build/fuzz/corpus/<name>; the committed seeds are only read.
fuzz:
	$(CMAKE) --preset fuzz
	$(CMAKE) --build --preset fuzz --target fuzz_targets
	@set -e; for t in build/fuzz/tests/fuzz/fuzz_*; do \
	  name=$${t##*/fuzz_}; mkdir -p build/fuzz/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$t -max_total_time=$(FUZZ_SECONDS) -max_len=$(FUZZ_MAX_LEN) -print_final_stats=1 -rss_limit_mb=4096 \
	    build/fuzz/corpus/$$name tests/fuzz/corpus/$$name; \
	done

bench: build
	$(CMAKE) --build --preset default --target benchmarks
	for b in build/default/bench/bench_*; do $$b; done
	$(CMAKE) --build --preset default --target bench_pages

# pelmora_<version>_amd64.deb in build/default/package.
package: build
	$(CMAKE) --build --preset default --target package

install: build
	$(CMAKE) --install build/default --prefix $(PREFIX) --strip

clean:
	rm -rf build
