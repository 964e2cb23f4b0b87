#!/usr/bin/env bash
# Runs every fuzz target (or those named) under libFuzzer for a given time,
# side by side. The build comes from:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKX_FUZZ=ON
#   ninja -C build-fuzz fuzz_form fuzz_multipart fuzz_config fuzz_dates fuzz_template fuzz_sql
# Usage: tests/fuzz/run.sh BUILD_DIR SECONDS [target...]
# New inputs collect in a scratch folder (the kept seeds stay as they are);
# crashes are written to OUT (default /tmp/kx-fuzz) with each target's log.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build folder}"
seconds="${2:?seconds}"
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(form multipart config dates template sql)
out="${OUT:-/tmp/kx-fuzz}"
mkdir -p "$out"
pids=()
for t in "${targets[@]}"; do
  bin="$(find "$build" -name "fuzz_$t" -type f -perm -u+x | head -n 1)"
  [ -n "$bin" ] || { echo "fuzz_$t not built in $build" >&2; exit 1; }
  mkdir -p "$out/$t/corpus" "$out/$t/crashes"
  "$bin" "$out/$t/corpus" "$here/corpus/$t" -dict="$here/dict/$t.dict" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/$t/crashes/" >"$out/$t/log" 2>&1 &
  pids+=($!)
  echo "fuzz_$t: pid $! log $out/$t/log"
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for t in "${targets[@]}"; do
  echo "== fuzz_$t"
  grep -E '^#[0-9]+.*(DONE|cov:)' "$out/$t/log" | tail -n 1 || true
  grep -E 'stat::number_of_executed_units' "$out/$t/log" || true
  ls "$out/$t/crashes" 2>/dev/null | sed 's/^/finding: /' || true
done
exit $status
