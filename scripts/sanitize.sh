#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and
# runs the whole suite there against the storage emulator (test.sh does the rest). On demand:
# the build and the run take several times longer than the plain ones. Extra arguments go to
# ctest. The flags take effect when build-asan/ is first configured; remove it to change them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export YSJ_BUILD_DIR=$here/build-asan
export CXXFLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
export LDFLAGS="-fsanitize=address,undefined"
# Qt's web engine deletes a page's objects through a base of another size: only that check is
# off. Any other report ends the test with an error.
export ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=1
# Leaks inside system libraries (web engine, fontconfig, PulseAudio, udev, GLib, GStreamer, D-Bus)
# are theirs; a leak with no such library on its stack is reported.
export LSAN_OPTIONS=suppressions=$here/scripts/sanitize-leaks.supp:print_suppressions=0
# Any report ends the test. The filters that watch every object skip only the vptr check, in
# the code (NoVptrCheck.h): the web engine hides its widgets' type information.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Half as many tests at once as the plain run: each runs several times slower and larger, and
# the launch tests give a closing client 10 s to exit.
exec "$here/test.sh" -j "$(( ($(nproc) + 1) / 2 ))" "$@"
