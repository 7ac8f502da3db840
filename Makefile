# Thin wrappers over the CMake presets.
.PHONY: deps build run test asan-test clean package

deps:
	@scripts/check-deps.sh

# PRESET picks the build (default: build/); CI runs `make test PRESET=ci-gcc`.
PRESET ?= default

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

# Starts primer on the built-in example model; type commands, end with C_QUIT.
# Builds that one program only.
run: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) --target primer
	./build/bin/primer -i SHIL -o LIQ,CHOC

test: build
	ctest --preset $(PRESET)

# A Debian package of the programs, manual pages and adapter kit, in build/.
package: build
	cd build && cpack

asan-test: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

clean:
	rm -rf build build-clang build-asan build-ci-gcc build-ci-clang build-ci-asan

# Builds build/bin/primer-NAME for your own LTS file (Aldebaran format) or DOT
# Mealy machine, e.g.
#   make model NAME=abp FILE=examples/models/abp.aut HIDE=c2,c3,c5,c6
# The values reach the script through the environment, never through the shell
# text of this rule, so a file name cannot change what the command does.
.PHONY: model
model: deps
	@scripts/build-model.sh "$$NAME" "$$FILE" "$$HIDE"

# Builds the benchmarks optimised in build-bench/ and runs them all (several
# minutes): micro-benchmarks, expansion and protocol against their floors,
# memory of a large superstate. Not part of the tests.
.PHONY: bench
bench: deps
	bench/run.sh

# Robustness checks, none of them part of the tests (see scripts/*.sh):
#   make fuzz       every fuzz target for FUZZ_SECONDS (60) seconds, in build-fuzz/
#   make valgrind   transcripts and coverage tests under valgrind memcheck
#   make soak       one million random driver lines through one primer process
.PHONY: fuzz valgrind soak
fuzz:
	scripts/fuzz.sh

valgrind:
	scripts/valgrind.sh

soak:
	scripts/soak.sh

# Random against coverage-guided selection on the learned models and their
# mutants (a few minutes; not part of the tests). SELECTION_ARGS go to the
# script, e.g. SELECTION_ARGS="--mutants 3 --only bluetooth".
.PHONY: bench-selection
bench-selection: deps
	cmake --preset default
	cmake --build --preset default --target tester primer model-play mutate
	bench/selection.py $(SELECTION_ARGS)

# Coverage against wall time for 1, 2 and 4 shards (tester -j) against an
# implementation that takes 5 ms a step, and the union of the shards against
# one run with the same budget (a few minutes; not part of the tests).
# SCALE_OUT_ARGS go to the script, e.g. SCALE_OUT_ARGS="--only asml-m54".
.PHONY: bench-scale-out
bench-scale-out: deps
	cmake --preset default
	cmake --build --preset default --target tester primer model-play
	bench/scale_out.py $(SCALE_OUT_ARGS)

# MQTT brokers (mosquitto, aedes from npm, RabbitMQ's MQTT plugin) against the
# model of the standard, examples/mqtt/mqtt.aut; prints a table (several
# minutes; not part of the tests). CAMPAIGN_ARGS go to the script, e.g.
# CAMPAIGN_ARGS="--brokers mosquitto --confirm 3".
.PHONY: mqtt-campaign
mqtt-campaign: deps
	cmake --preset default
	cmake --build --preset default --target tester primer
	examples/mqtt/campaign.py $(CAMPAIGN_ARGS)

# Learns a model of each MQTT broker through the adapter into
# examples/mqtt/learned/, compares them pairwise and confirms every difference
# on the brokers; prints two tables (about ten minutes; not part of the
# tests). LEARN_BROKERS_ARGS go to the script, e.g.
# LEARN_BROKERS_ARGS="--brokers mosquitto --twice".
.PHONY: mqtt-learn
mqtt-learn: deps
	cmake --preset default
	cmake --build --preset default --target learn tester primer
	examples/mqtt/learn_brokers.py $(LEARN_BROKERS_ARGS)

# Learns back every model of examples/learned through model-play, against two
# baselines (L* with a W-method check, L# with random walks), and writes
# bench/results/learn.md (several minutes; not part of the tests). LEARN_ARGS
# go to the script.
.PHONY: bench-learn
bench-learn: deps
	cmake --preset default
	cmake --build --preset default --target learn model-play
	bench/learn.py $(LEARN_ARGS)
