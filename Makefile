# Mossbright: `make run` builds what changed and starts the app, `make test`
# builds and runs every test, `make check` the tests of what changed.
#
# Each build step runs only when one of its inputs is newer than what it made
# last time, so a second `make run` goes straight to the window. A step that
# runs says so in one line and keeps its tool output in build/logs/, shown
# only when it fails.
SHELL := /bin/bash
.DEFAULT_GOAL := run

.PHONY: run test check build deps ui native install package package-windows clean

STAMPS := build/stamps
LOGS := build/logs
RELEASE ?= build/release

# What each step is made from.
DEPS_INPUTS := scripts/install-deps.sh package.json package-lock.json
KIT_INPUTS := $(shell find kit/src kit/build.mjs kit/package.json -type f 2>/dev/null)
UI_INPUTS := $(shell find ui -path ui/node_modules -prune -o -path 'ui/dist*' -prune -o \
                -type f ! -name '*.test.ts' ! -name '*.test.tsx' -print 2>/dev/null)

# step <what> <log name> <command>: runs the command quietly, or shows its log and fails.
step = @mkdir -p $(LOGS) && echo "$(1)…" && \
  if ! ( $(3) ) >$(LOGS)/$(2).log 2>&1; then cat $(LOGS)/$(2).log; echo "$(1) failed (log: $(LOGS)/$(2).log)"; exit 1; fi

$(STAMPS)/deps: $(DEPS_INPUTS)
	@mkdir -p $(STAMPS)
	@bash scripts/install-deps.sh
	@touch $@

deps: $(STAMPS)/deps

$(STAMPS)/kit: $(KIT_INPUTS) $(STAMPS)/deps
	$(call step,Building the kit,kit,npm run build -w kit)
	@touch $@

ui/dist/index.html: $(UI_INPUTS) $(STAMPS)/kit
	$(call step,Building the UI,ui,npm run build -w ui)
	@touch $@

ui: ui/dist/index.html

$(RELEASE)/build.ninja: CMakePresets.json
	$(call step,Configuring the native build,configure,cmake --preset release -B $(RELEASE))

# Ninja knows the native inputs (the asset table follows ui/dist); with
# nothing to do it finishes at once and prints nothing.
native: ui $(RELEASE)/build.ninja
	@mkdir -p $(LOGS); set -o pipefail; \
	if ! cmake --build $(RELEASE) 2>&1 | tee $(LOGS)/native.log | \
	    awk '/^\[/ && !said { print "Building the app…"; said = 1; fflush() }'; then \
	  cat $(LOGS)/native.log; echo "Building the app failed (log: $(LOGS)/native.log)"; exit 1; fi

build: native

# `make install [PREFIX=/usr/local] [DESTDIR=/staging]`: the app, localcloud,
# the desktop entry, icons, AppStream metadata and the class-server unit.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"

# `make package`: build/packages/mossbright_<version>_<arch>.deb.
package: build
	@bash scripts/package-deb.sh $(RELEASE) build/packages

# `make package-windows`: build/packages/Mossbright-Setup-<version>-x64.exe,
# cross-built with mingw-w64 and packed with NSIS.
package-windows: ui
	$(call step,Cross-building for Windows,windows-build,bash scripts/windows/fetch-sources.sh && \
	  bash scripts/windows/fetch-webview2.sh && cmake --preset windows && \
	  cmake --build --preset windows --target mossbright localcloud)
	$(call step,Building the Windows installer,windows-package,bash scripts/windows/package.sh)
	@echo "Installer: $$(tail -n 1 $(LOGS)/windows-package.log)"

run: build
	@bash scripts/run.sh

test: deps
	@bash scripts/test.sh

# `make check [BASE=<commit>]`: the short loop; rebuilds what changed and runs
# the tests of the changed folders (uncommitted changes, or all since BASE).
check: deps
	@bash scripts/check.sh

clean:
	rm -rf build ui/dist kit/dist
