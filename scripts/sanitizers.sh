# Sourced by scripts/test and scripts/fuzz: the sanitizer build trees and their run-time options.
# Everything (framework included) is built with clang, so one tree serves the tests and the fuzzer.

# sanitizer_tree <address|thread>: the tree's folder.
sanitizer_tree() {
  case "$1" in
    address) echo "$root/build-sanitize" ;;
    thread) echo "$root/build-tsan" ;;
    *) echo "unknown sanitizer run: $1 (address or thread)" >&2; return 1 ;;
  esac
}

# sanitizer_build <address|thread> [target...]: configures and builds the tree (all targets by default).
sanitizer_build() {
  local kind=$1; shift
  local tree sanitizers
  tree=$(sanitizer_tree "$kind")
  [ "$kind" = address ] && sanitizers=address,undefined || sanitizers=thread
  cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DVELLORIA_SANITIZE="$sanitizers"
  if [ $# -gt 0 ]; then
    local targets=()
    for target in "$@"; do targets+=(--target "$target"); done
    cmake --build "$tree" "${targets[@]}"
  else
    cmake --build "$tree"
  fi
}

# sanitizer_environment <address|thread>: exports the options every sanitized program (tests, the
# app they start, the fuzzer) runs with: stop at the first finding, and the known harmless findings
# in system libraries and the framework (tests/sanitizers/suppressions.txt) split per runtime.
sanitizer_environment() {
  local kind=$1 tree list
  tree=$(sanitizer_tree "$kind")
  list="$root/tests/sanitizers/suppressions.txt"
  mkdir -p "$tree"
  grep -E '^leak:' "$list" >"$tree/lsan.supp" || true
  grep -E '^(race|race_top|mutex|thread|signal|deadlock|called_from_lib):' "$list" >"$tree/tsan.supp" || true
  grep -vE '^(#|$|leak:|race:|race_top:|mutex:|thread:|signal:|deadlock:|called_from_lib:)' "$list" >"$tree/ubsan.supp" || true

  local symbolizer
  symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
  [ -z "$symbolizer" ] && [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ] && symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
  export ASAN_SYMBOLIZER_PATH="$symbolizer" TSAN_SYMBOLIZER_PATH="$symbolizer"

  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$tree/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$tree/ubsan.supp"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$tree/tsan.supp"
}
