# The front door: `make demo` opens the sample board, `make test` builds and runs
# every test. Everything else goes through CMake presets.
PRESET ?= default
BUILD  := build
JOBS   ?= $(shell nproc)
DEMO_DIR ?= $(CURDIR)/demo-board

# Debian packages the build and the tests need (libarchive and xxHash for uploads and
# the board check, zip for the sample board's archives, mandoc to lint the manual
# pages, man-db to show them; dpkg-dev, file and lintian to make and check the Debian
# package; xterm, xvfb and xdotool to type keys into a real xterm).
PACKAGES := g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libbenchmark-dev tmux clang libclang-rt-14-dev \
            libarchive-dev libxxhash-dev zip mandoc man-db dpkg-dev file lintian xterm xvfb xdotool
# The peers the benchmarks measure against (mc: the bytes a key costs on the terminal).
BENCH_PACKAGES := jdupes unzip mc
RELEASE := build-release

.PHONY: all deps configure build test demo bench fuzz soak crash install deb clean

all: build

deps:
	@missing=""; for p in $(PACKAGES) $(EXTRA_PACKAGES); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else echo "run as root, or: sudo apt-get install$$missing" >&2; exit 1; fi; \
	fi

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: deps
	cmake --preset ci
	cmake --build --preset ci -j $(JOBS)
	ctest --preset ci
	@# A short key storm under the address and undefined-behaviour sanitizers.
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS) --target app_tests
	QUAYLOT_STORM_KEYS=$${QUAYLOT_STORM_KEYS:-4500} ./build-sanitize/tests/app_tests --gtest_filter='KeyStorm*'
	@# Every fuzzer still builds, and survives a few seconds from its corpus.
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	tools/run-fuzzers build-fuzz 5

demo: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target quaylot
	tools/make-demo-board "$(DEMO_DIR)"
	cd "$(DEMO_DIR)" && QUAYLOT_DRIVE_C="$(DEMO_DIR)/c" "$(CURDIR)/$(BUILD)/src/app/quaylot"

bench:
	$(MAKE) deps EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	cmake --preset default -DCMAKE_BUILD_TYPE=Release
	cmake --build --preset default -j $(JOBS)
	tools/run-benchmarks $(BUILD)

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	tools/run-fuzzers build-fuzz $${FUZZ_SECONDS:-60}

# The key storm under the sanitizers, a second writer process writing each seed's board
# meanwhile: QUAYLOT_STORM_KEYS keys in all (a million) over SOAK_SEEDS seeds (ten).
soak: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS) --target app_tests
	tools/run-soak build-sanitize $${QUAYLOT_STORM_KEYS:-1000000} $${SOAK_SEEDS:-10}

# The real binary killed at random instants of saves, moves and Clean, CRASH_TRIALS
# times (CRASH_SEED repeats a run); make test runs 30 of them.
crash: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target crash_test
	CRASH_TRIALS=$${CRASH_TRIALS:-1000} $(BUILD)/tests/crash_test

# Only what users need, stripped (the release preset builds no tests, benchmarks or
# fuzzers); PREFIX defaults to /usr/local, and DESTDIR stages the tree elsewhere.
# It installs no Debian packages: the build needs g++, cmake, ninja-build and
# libncurses-dev.
install:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --strip $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package of the release build, checked by lintian.
deb: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	rm -f $(RELEASE)/quaylot_*.deb
	cd $(RELEASE) && cpack -G DEB
	lintian --fail-on error $(RELEASE)/quaylot_*.deb
	@echo "package: $$(ls $(RELEASE)/quaylot_*.deb)"

clean:
	rm -rf build build-ci build-sanitize build-fuzz $(RELEASE) demo-board
