# The two commands a newcomer needs: `make run` and `make test`.
JOBS      ?= $(shell nproc)
BUILD     ?= build
TESTBUILD ?= build-asan
TSANBUILD ?= build-tsan
FUZZBUILD ?= build-fuzz
CMAKE_GEN := -G Ninja
space := $(subst ,, )

.PHONY: deps deps-test build run test test-only tsan demo bench fuzz format install package clean

deps:
	@scripts/install-deps run

deps-test:
	@scripts/install-deps test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_BUILD_TESTS=OFF

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-app $(BUILD)

demo: deps-test build
	scripts/demo $(BUILD)

# The benchmarks are compiled here too (not run), so they cannot rot between `make bench` runs.
$(TESTBUILD)/build.ninja:
	cmake -S . -B $(TESTBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DTESSALY_SANITIZE="address;undefined" -DTESSALY_BUILD_TESTS=ON -DTESSALY_BUILD_BENCH=ON

test: deps-test $(TESTBUILD)/build.ninja
	cmake --build $(TESTBUILD) -j $(JOBS)
	$(MAKE) --no-print-directory test-only

test-only:
	cd $(TESTBUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $$(( $(JOBS) * 2 )) --output-on-failure --timeout 180

# The threaded libraries' tests under ThreadSanitizer (Qt is not instrumented, so its tests stay out).
# test_platform_keywatch stays out too: when an X connection breaks, libX11 1.8 unlocks the
# display twice on its way back from a returning exit handler, inside Xlib.
TSAN_TESTS := test_platform;test_platform_linux;test_net_websocket_raw;test_net_websocket_peer;\
  test_speech_asr;test_speech_emulator;test_audio_capture;test_audio_pulse;test_device;\
  test_device_linux;test_device_socket;test_devsim;test_platform_miccheck;test_platform_http;\
  test_translate_emulator;test_translate_selection_x11;test_ai_socket
TSAN_TESTS := $(TSAN_TESTS);test_control_threads
TSAN_TESTS := $(TSAN_TESTS);test_ocr_threads

tsan: deps-test
	cmake -S . -B $(TSANBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=thread \
	  -DTESSALY_BUILD_TESTS=ON "-DTESSALY_TEST_ONLY=$(subst $(space),,$(TSAN_TESTS))"
	cmake --build $(TSANBUILD) -j $(JOBS) --target tessaly_selected_tests
	cd $(TSANBUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  setarch $$(uname -m) -R ctest -j $(JOBS) --output-on-failure --timeout 180

bench: deps-test
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTESSALY_BUILD_TESTS=OFF -DTESSALY_BUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@set -e; for b in build-bench/bench/*/bench_*; do [ -x "$$b" ] && "$$b"; done
	bench/idle/measure-idle build-bench --cloud --seconds 20 --peer flameshot
	bench/idle/measure-idle build-bench --seconds 20
	bench/session/measure-dictation build-bench

fuzz: deps-test
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTESSALY_BUILD_TESTS=OFF -DTESSALY_BUILD_FUZZ=ON
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzzers

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

install: build
	cmake --install $(BUILD)

# The Debian package (build/tessaly_<version>_<arch>.deb): `apt install ./build/tessaly_*.deb`.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(TESTBUILD) build-bench $(FUZZBUILD)
