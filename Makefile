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

.PHONY: all deps test-deps web native run test test-native test-web test-service test-e2e bench clean

all: native

deps:
	tools/install-deps.sh

test-deps:
	tools/install-deps.sh --test

web:
	npx tsc --noEmit -p tsconfig.json
	npx vite build --logLevel warn

# The stand-in service's certificate authority and update-signing key, which test builds trust.
$(PKI)/ca.pem:
	node tests/service/server.mjs --state-dir $(PKI) --init-only > /dev/null

native: web $(PKI)/ca.pem
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVELMO_SERVICE_ORIGIN=$(SERVICE_ORIGIN) -DVELMO_FILE_HOST_1=$(FILE_HOST_1) -DVELMO_FILE_HOST_2=$(FILE_HOST_2) \
	  -DVELMO_TEST_CA_FILE=$(abspath $(PKI))/ca.pem \
	  -DVELMO_UPDATER_PUBKEY=$$(base64 -w0 $(PKI)/updater.pub) > $(BUILD).configure.log || (cat $(BUILD).configure.log; exit 1)
	cmake --build $(BUILD) -j$(JOBS)

run: deps native
	tests/run-with-service.sh $(BUILD)

test: test-deps native
	$(MAKE) --no-print-directory test-native test-web test-service test-e2e

test-native:
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-web:
	npx vitest run

test-service:
	@if [ -d tests/service ]; then node --test tests/service/; fi

test-e2e:
	node --test --test-concurrency=1 tests/e2e/

# Benchmarks, run by hand (figures on stdout).
bench: test-deps native
	cmake --build $(BUILD) --target bench_save_downloaded_file clipboard_bench -j$(JOBS)
	# In a private network namespace where one can be made, so that no other driver or service
	# on loopback meets the benchmarks' own.
	if unshare -n true 2>/dev/null; then unshare -n sh -c 'ip link set lo up && BUILD=$(BUILD) node bench/run.mjs'; \
	else BUILD=$(BUILD) node bench/run.mjs; fi

clean:
	rm -rf $(BUILD) dist
