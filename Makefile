# SPDX-License-Identifier: MIT
# The front door: `make demo` opens the sample board, `make test` builds and runs
# every test. Everything else goes through CMake presets.
PRESET ?= default
# The build folder of a preset, as CMakePresets.json gives it (build-ci for ci, ...).
preset_dir = $(shell cmake -DPRESET=$(1) -P tools/preset_build_dir.cmake)
BUILD   = $(call preset_dir,$(PRESET))
JOBS   ?= $(shell nproc)
DEMO_DIR ?= $(CURDIR)/demo-board

# Debian packages the build and the tests need (libarchive and xxHash for uploads and
# the board check, zip for the sample board's archives, mandoc to lint the manual
# pages, man-db to show them; dpkg-dev, debhelper, file and lintian to make and check
# the Debian package, debootstrap to install it in a fresh chroot; xterm, xvfb and
# xdotool to type keys into a real xterm, x11-apps (xwd), netpbm, optipng and the
# DejaVu fonts for the README's pictures; MooseFS, FUSE and iproute2 for the two-node lab;
# python3 for the second writers of the board command tests and to parse check's JSON;
# strace to hold a save at the moment of its write, and to slow the writes the crash
# test kills; gio, gvfs and dbus to read the trash as a desktop does).
PACKAGES := g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libbenchmark-dev tmux clang libclang-rt-14-dev \
            libarchive-dev libxxhash-dev zip mandoc man-db dpkg-dev debhelper file lintian debootstrap \
            xterm xvfb xdotool x11-apps netpbm optipng fonts-dejavu-core \
            moosefs-master moosefs-chunkserver moosefs-client fuse3 iproute2 python3 strace \
            libglib2.0-bin gvfs dbus
# The peers the benchmarks measure against (mc: the bytes a key costs on the terminal).
BENCH_PACKAGES := jdupes unzip mc
RELEASE = $(call preset_dir,release)

.PHONY: all deps configure build test demo bench bench-cluster fuzz soak crash races cluster install deb screenshots clean

all: build

deps:
	@missing=""; for p in $(PACKAGES) $(EXTRA_PACKAGES); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then \
	    guard=""; if [ ! -e /usr/sbin/policy-rc.d ]; then guard=/usr/sbin/policy-rc.d; \
	      printf '#!/bin/sh\nexit 101\n' >$$guard && chmod +x $$guard && trap 'rm -f $$guard' EXIT; fi; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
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
	cd "$(DEMO_DIR)" && QUAYLOT_DRIVE_C="$(DEMO_DIR)/c" "$(abspath $(BUILD))/src/app/quaylot"

bench:
	$(MAKE) deps EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	cmake --preset default -DCMAKE_BUILD_TYPE=Release
	cmake --build --preset default -j $(JOBS)
	tools/run-benchmarks $(call preset_dir,default)

# The save and the Sell within one file system on node a of a two-node MooseFS lab,
# against the local disk (tools/cluster/bench); the lab rows are skipped, saying why,
# where the machine cannot hold a lab (root, /dev/fuse, network namespaces).
bench-cluster:
	$(MAKE) deps EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	cmake --preset default -DCMAKE_BUILD_TYPE=Release
	cmake --build --preset default -j $(JOBS)
	tools/cluster/bench $(call preset_dir,default)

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

# A two-node MooseFS lab (tools/cluster): the race suite with Quaylot on one node and the
# writers on the other, CLUSTER_RACES races per writer kind; everything it made is
# removed when it ends. Needs root, /dev/fuse and network namespaces.
cluster: build
	CLUSTER_RACES=$${CLUSTER_RACES:-200} tools/cluster/run $(BUILD)

# The real binary saving its list again and again while another program writes it, one
# kind of writer at a time (upload processors with each kind of lock, an editor, a second
# quaylot): RACES races per kind (default 1,000); RACE_ARGS passes more options
# (--kinds, --seed, --board, --writer-board, the prefixes; race_suite --help).
races: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target race_suite
	$(BUILD)/tests/race_suite --races $${RACES:-1000} $(RACE_ARGS)

# Only what users need, stripped (the release preset builds no tests, benchmarks or
# fuzzers); PREFIX defaults to /usr/local, and DESTDIR stages the tree elsewhere.
# It installs no Debian packages: the build needs g++, cmake, ninja-build and
# libncurses-dev.
install:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --strip $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package, built by dpkg-buildpackage from a clean copy of the sources in
# build-deb/ (no build folder is used or touched) and checked by lintian, which must
# find no error and no warning.
deb: deps
	tools/make-deb build-deb $(JOBS)

# The README's pictures (doc/*.png), taken anew from quaylot on the sample board in a
# real xterm under Xvfb.
screenshots: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target quaylot
	tools/make-screenshots doc "$(BUILD)/src/app/quaylot"

clean:
	rm -rf build build-ci build-sanitize build-fuzz $(RELEASE) build-deb demo-board
