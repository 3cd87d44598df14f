# Front door: `make` builds, `make demo` runs a local session, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# NO_INSTALL=1: install no package; say what is missing instead.
NO_INSTALL ?=

.PHONY: all build test tidy demo-programs demo demo-telnet package bench fuzz clean prerequisites

all: build

# The groups of tools/prerequisites the goals asked for need: the compiler,
# CMake and make for every build, and for the tests GoogleTest and the
# outside tools some tests drive. Missing ones are installed first where
# this may (root, or sudo -n), or named with the command that installs them.
PREREQUISITES = build
ifneq ($(filter test,$(MAKECMDGOALS)),)
PREREQUISITES = build test tools
endif
prerequisites:
	@NO_INSTALL=$(NO_INSTALL) bash tools/prerequisites.sh $(PREREQUISITES)

$(BUILD)/CMakeCache.txt: | prerequisites
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# A build configured before GoogleTest was installed has no tests; make test
# configures it again so that they are built.
build: prerequisites $(BUILD)/CMakeCache.txt
ifneq ($(filter test,$(MAKECMDGOALS)),)
	@[ -d $(BUILD)/tests ] || cmake -S . -B $(BUILD)
endif
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# clang-tidy with the checks of .clang-tidy over src/: any finding fails.
tidy: build
	bash tools/tidy.sh $(BUILD) $(JOBS)

# The demo needs the door and the stand-in transfer program, not the tests.
demo-programs: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target corvane corvane-standin

demo: demo-programs
	bash demo/run.sh $(BUILD)/corvane

# The demo with the caller on com1 over telnet: call it from a second
# terminal with `telnet 127.0.0.1 $(DEMO_PORT)`. The line speaks UTF-8;
# DEMO_LINE=cp437 makes it a CP437 line for a BBS terminal program, and
# DEMO_LINE=auto asks the caller's terminal which it is.
DEMO_PORT ?= 2323
DEMO_LINE ?= utf8
demo-telnet: demo-programs
	bash demo/run.sh --telnet $(DEMO_PORT) --line $(DEMO_LINE) $(BUILD)/corvane

# A Debian package (.deb) in $(PACKAGE_BUILD)/, from a build of its own for
# the prefix /usr, without the tests.
PACKAGE_BUILD ?= build-package
package: prerequisites
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCORVANE_TESTS=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target corvane corvane-standin
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls $(PACKAGE_BUILD)/*.deb

bench: build
	bash bench/run.sh $(BUILD)

fuzz:
	bash fuzz/run.sh

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
