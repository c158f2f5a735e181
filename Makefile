# Two entry points: `make run` builds and runs the program against the local stand-in service;
# `make test` builds everything and runs every test. Both install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc)
PKI := $(BUILD)/test-pki
SERVICE_ORIGIN ?= https://127.0.0.1:47443
FILE_HOST_1 ?= https://127.0.0.2:47443
FILE_HOST_2 ?= https://127.0.0.3:47443

export VELMO_SERVICE_ORIGIN := $(SERVICE_ORIGIN)
export VELMO_FILE_HOST_1 := $(FILE_HOST_1)
export VELMO_FILE_HOST_2 := $(FILE_HOST_2)

.PHONY: all deps test-deps web native program run release install package test test-native test-native-sanitized test-web test-service test-e2e fuzz bench clean

all: native

deps:
	@tools/install-deps.sh

test-deps:
	tools/install-deps.sh --test

# The front end (test build) is built again only when one of its sources or the deployment's values
# it is built with changed (the settings file changes only with them).
WEB_SOURCES := $(shell find web -type f ! -name '*.test.ts' ! -name '*.test.tsx') package.json package-lock.json vite.config.ts tsconfig.json
WEB_SETTINGS = $(SERVICE_ORIGIN) $(FILE_HOST_1) $(FILE_HOST_2)
.PHONY: FORCE
%/front-end.settings: FORCE
	@mkdir -p $(@D); echo '$(WEB_SETTINGS)' | cmp -s - $@ || echo '$(WEB_SETTINGS)' > $@
web: dist/index.html
dist/index.html: $(WEB_SOURCES) $(BUILD)/front-end.settings
	@npx tsc --noEmit -p tsconfig.json
	@VELMO_TEST_BUILD=1 npx vite build --logLevel warn

# The stand-in service's certificate authority and update-signing key, which test builds trust.
$(PKI)/ca.pem:
	@node tests/service/server.mjs --state-dir $(PKI) --init-only > /dev/null

CMAKE_SETTINGS = -DVELMO_SERVICE_ORIGIN=$(SERVICE_ORIGIN) -DVELMO_FILE_HOST_1=$(FILE_HOST_1) -DVELMO_FILE_HOST_2=$(FILE_HOST_2) \
	  -DVELMO_TEST_BUILD=ON -DVELMO_TEST_CA_FILE=$(abspath $(PKI))/ca.pem -DVELMO_UPDATER_PUBKEY=$$(base64 -w0 $(PKI)/updater.pub)

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_SETTINGS) > $(BUILD).configure.log || (cat $(BUILD).configure.log; exit 1)

native: web $(PKI)/ca.pem
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS)

# Only the program (no tests, no fuzz replays), its build's output shown only when it fails.
program: web $(PKI)/ca.pem
	@$(CONFIGURE)
	@cmake --build $(BUILD) -j$(JOBS) --target velmo-desktop -- --no-print-directory > $(BUILD).build.log 2>&1 \
	  || (tail -40 $(BUILD).build.log; exit 1)

run: deps program
	@tests/run-with-service.sh $(BUILD)

# A release build (no test certificate authority, no automation) for installing and packaging, with
# the deployment's values: SERVICE_ORIGIN, FILE_HOST_1, FILE_HOST_2 and UPDATER_PUBKEY (base64 of the
# minisign public-key file; default: the stand-in's).
RELEASE_BUILD ?= $(BUILD)-release
UPDATER_PUBKEY ?= $$(base64 -w0 $(PKI)/updater.pub)
PREFIX ?= /usr/local
$(RELEASE_BUILD)/dist/index.html: $(WEB_SOURCES) $(RELEASE_BUILD)/front-end.settings
	npx tsc --noEmit -p tsconfig.json
	npx vite build --logLevel warn --outDir $(abspath $(RELEASE_BUILD))/dist --emptyOutDir
release: deps $(PKI)/ca.pem $(RELEASE_BUILD)/dist/index.html
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_SERVICE_ORIGIN=$(SERVICE_ORIGIN) \
	  -DVELMO_FILE_HOST_1=$(FILE_HOST_1) -DVELMO_FILE_HOST_2=$(FILE_HOST_2) -DVELMO_TEST_BUILD=OFF \
	  -DVELMO_UPDATER_PUBKEY=$(UPDATER_PUBKEY) -DVELMO_DIST_DIR=$(abspath $(RELEASE_BUILD))/dist \
	  > $(RELEASE_BUILD).configure.log || (cat $(RELEASE_BUILD).configure.log; exit 1)
	cmake --build $(RELEASE_BUILD) -j$(JOBS) --target velmo-desktop velmo_icons

# Installs into $(DESTDIR)$(PREFIX): bin/velmo-desktop, its launcher entry and icons.
install: release
	DESTDIR=$(DESTDIR) cmake --install $(RELEASE_BUILD) --prefix $(PREFIX)

# The Debian package, in $(RELEASE_BUILD)/package/.
package: release
	cpack -G DEB --config $(RELEASE_BUILD)/CPackConfig.cmake -B $(RELEASE_BUILD)/package > $(RELEASE_BUILD).cpack.log || (cat $(RELEASE_BUILD).cpack.log; exit 1)
	@ls $(RELEASE_BUILD)/package/*.deb

test: test-deps native
	$(MAKE) --no-print-directory test-native test-native-sanitized test-web test-service test-e2e

test-native:
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The native core and its tests (fuzz replays included) once more under AddressSanitizer, UBSan and
# LeakSanitizer, in a build folder of their own; only what those tests need is built.
SANITIZED_BUILD ?= $(BUILD)-asan
test-native-sanitized: $(PKI)/ca.pem
	cmake -S . -B $(SANITIZED_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DVELMO_SANITIZE=address,undefined $(CMAKE_SETTINGS) > $(SANITIZED_BUILD).configure.log || (cat $(SANITIZED_BUILD).configure.log; exit 1)
	cmake --build $(SANITIZED_BUILD) -j$(JOBS) --target native_checks
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZED_BUILD) --output-on-failure -j$(JOBS)

# Runs every fuzz target for FUZZ_SECONDS (clang's libFuzzer, in a build folder of its own). New
# crash inputs land in tests/fuzz/crashes/<target>/, which the test suite replays from then on.
FUZZ_BUILD ?= $(BUILD)-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = asset_path bridge_message url_scope store_name clipboard_classify
fuzz: $(PKI)/ca.pem
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DVELMO_FUZZ=ON -DVELMO_SANITIZE=address,undefined $(CMAKE_SETTINGS) > $(FUZZ_BUILD).configure.log || (cat $(FUZZ_BUILD).configure.log; exit 1)
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_targets
	@for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$target tests/fuzz/crashes/$$target; \
	  echo "== $$target: $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=tests/fuzz/crashes/$$target/ $(FUZZ_BUILD)/corpus/$$target tests/fuzz/corpus/$$target \
	    > $(FUZZ_BUILD)/$$target.log 2>&1; status=$$?; \
	  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' $(FUZZ_BUILD)/$$target.log; \
	  if [ $$status -ne 0 ]; then tail -40 $(FUZZ_BUILD)/$$target.log; exit 1; fi; \
	done

test-web:
	npx vitest run

test-service:
	@if [ -d tests/service ]; then node --test tests/service/; fi

test-e2e:
	node tests/e2e/run.mjs

# Benchmarks, run by hand (figures on stdout).
bench: test-deps native
	cmake --build $(BUILD) --target bench_save_downloaded_file clipboard_bench -j$(JOBS)
	# In a private network namespace where one can be made, so that no other driver or service
	# on loopback meets the benchmarks' own.
	if unshare -n true 2>/dev/null; then unshare -n sh -c 'ip link set lo up && BUILD=$(BUILD) node bench/run.mjs'; \
	else BUILD=$(BUILD) node bench/run.mjs; fi

clean:
	rm -rf $(BUILD) $(SANITIZED_BUILD) $(FUZZ_BUILD) dist
