# make run      installs what is missing, builds the two programs and converts the example
#               invoices into out/
# make test     installs what is missing, builds and runs every test (default and asan builds),
#               the threaded parts under ThreadSanitizer, and tests the Debian packages
# make install  installs the programs under PREFIX (default /usr/local); DESTDIR stages them
# make package  builds the Debian packages into build/package/
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

# ccache makes rebuilds quick where it is installed; without it the compilers run directly.
CCACHE = $(shell command -v ccache 2>/dev/null)
CONFIGURE_FLAGS = -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)
# What the programs need, without the tests, the fuzz targets and the benchmarks.
PROGRAMS := --target FakturonCli Fakturon

.PHONY: all deps build programs run test test-default test-asan test-tsan test-package install \
	package bench fuzz clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake --preset default $(CONFIGURE_FLAGS)
	cmake --build --preset default -j $(JOBS)

programs: deps
	cmake --preset default $(CONFIGURE_FLAGS)
	cmake --build --preset default -j $(JOBS) $(PROGRAMS)

run: programs
	scripts/run-examples build/default

test: deps test-default test-asan test-tsan test-package

# Test names have at most 53 characters: with --max-width 53 a line of ctest's output (a
# thousand tests and more) fits 100 columns.
test-default:
	cmake --preset default $(CONFIGURE_FLAGS)
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS) --max-width 53

# The asan build runs every test of our code; the two that only compare the recorded findings
# with a live run of the official rules (a Java program) run once, in the default build.
test-asan:
	cmake --preset asan $(CONFIGURE_FLAGS)
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS) --max-width 53 \
		-E '^RuleAgreementTest\.RecordingOf'

# The threaded parts under ThreadSanitizer: the batch with its cancel, and the console program
# converting in parallel.
TSAN_TARGETS := --target convert_tests cli_tests FakturonCli
test-tsan:
	cmake --preset tsan $(CONFIGURE_FLAGS)
	cmake --build --preset tsan -j $(JOBS) $(TSAN_TARGETS)
	ctest --preset tsan -j $(JOBS) --max-width 53 -R '^(BatchTest|CliTest)\.'

test-package:
	cmake --preset default $(CONFIGURE_FLAGS)
	cmake --build --preset default -j $(JOBS) $(PROGRAMS)
	scripts/test-package build/default

install: programs
	DESTDIR="$(DESTDIR)" cmake --install build/default --prefix "$(PREFIX)" --strip

package: programs
	cpack --preset deb
	@echo "Pakete: $$(ls "$(CURDIR)"/build/package/fakturon*.deb)"

bench: deps
	cmake --preset bench $(CONFIGURE_FLAGS)
	cmake --build --preset bench -j $(JOBS)

fuzz: deps
	cmake --preset fuzz $(CONFIGURE_FLAGS)
	cmake --build --preset fuzz -j $(JOBS)

clean:
	rm -rf build out
