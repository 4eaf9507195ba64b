#!/usr/bin/env bash
# Side by side with SuperTuxKart (Debian supertuxkart), on this machine in one run: the peer's
# headless race of 8 AI karts against our busiest bus level (Night 6) under the autopilot, each
# as milliseconds of processor per 1/60 s of game and as times real time, the ratio, and the
# peak memory of a headless level beside the peer's.
#   bench/peers/stk_headless.sh
set -eu
. "$(dirname "$0")/common.sh"
peers=$(bl_peers)
export PATH="$PATH:/usr/games"
bl_need_package supertuxkart supertuxkart
bl_need_bench bench_bus_level
bl_need_bench bench_headless_memory

bl_load
ms_ours=$("$bl_build/bench_bus_level" --benchmark_format=json \
  --benchmark_filter="^BM_BusLevelFrame/0/6/" |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["benchmarks"][0]["median_ms"])')
mb_ours=$("$bl_build/bench_headless_memory" --benchmark_format=json \
  --benchmark_filter='^BM_PeakMemoryAfterNightLevel0' |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["benchmarks"][0]["peak_rss_MB"])')
stk=$(bash "$peers/stk-headless/run")
ms_peer=$(echo "$stk" | sed -n 's/.*, \([0-9.]*\) ms per 1\/60 s.*/\1/p')
mb_peer=$(echo "$stk" | sed -n 's/.*peak \([0-9]*\) MB.*/\1/p')
echo "$stk"
awk -v o="$ms_ours" -v p="$ms_peer" -v mo="$mb_ours" -v mp="$mb_peer" 'BEGIN {
  printf "busline Night 6: %.0fx real time, %.4f ms per 1/60 s of game\n", 1000 / 60 / o, o
  printf "ratio: busline is %.1fx as fast as the peer (approximate: the peer counts its profile time as game time)\n", p / o
  printf "peak memory, headless level: busline %.0f MB, peer %.0f MB (%.2fx)\n", mo, mp, mo / mp }'
bl_load
