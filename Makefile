# Entry points; the README's two commands call `run` and `test`.
CMAKE ?= cmake
CTEST ?= ctest
TSAN_TARGETS ?= test_task_queue test_logging test_data

.PHONY: build run test test-unit test-tsan bench clean

build:
	$(CMAKE) --preset default
	$(CMAKE) --build --preset default

run: build
	./build/default/pelmora

test: test-unit test-tsan

test-unit: build
	$(CTEST) --preset default

test-tsan:
	@targets=""; for t in $(TSAN_TARGETS); do [ -d tests/$${t#test_} ] && targets="$$targets $$t"; done; \
	if [ -z "$$targets" ]; then echo "no ThreadSanitizer suites yet"; exit 0; fi; \
	$(CMAKE) --preset tsan && \
	$(CMAKE) --build --preset tsan --target $$targets && \
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(CTEST) --preset tsan


bench: build
	for b in build/default/bench/bench_*; do $$b; done

clean:
	rm -rf build
