# Mossbright: `make run` builds and starts the app, `make test` builds and runs every test.
SHELL := /bin/bash
.DEFAULT_GOAL := run

.PHONY: run test build deps ui native native-test clean

deps:
	@bash scripts/install-deps.sh

ui: deps
	@npm run build

native: deps ui
	@cmake --preset release >/dev/null && cmake --build --preset release

build: native

run: build
	@bash scripts/run.sh

test: deps
	@bash scripts/test.sh

clean:
	rm -rf build ui/dist kit/dist
