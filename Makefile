# make run   — install what is missing, build, start the game
# make test  — install what is missing, build, run every test
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
ARGS ?=

.PHONY: deps configure build run test bench clean

deps:
	@tools/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$SDL_VIDEODRIVER" ]; then \
		echo "no display: running offscreen"; SDL_VIDEODRIVER=offscreen $(BUILD)/tidefall $(ARGS); \
	else $(BUILD)/tidefall $(ARGS); fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Every benchmark the build made; the GL ones draw offscreen when there is no display. Fails if any failed.
bench: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$SDL_VIDEODRIVER" ]; then export SDL_VIDEODRIVER=offscreen; fi; \
	export SDL_AUDIODRIVER=$${SDL_AUDIODRIVER:-dummy}; failed=""; \
	for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; \
		$$b --benchmark_min_time=0.2 || failed="$$failed $$(basename $$b)"; done; \
	if [ -n "$$failed" ]; then echo "benchmarks failed:$$failed"; exit 1; fi

clean:
	rm -rf $(BUILD)
