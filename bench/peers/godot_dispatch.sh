#!/usr/bin/env bash
# Side by side with Godot 3 (Debian godot3-server), on this machine in one run: per-frame
# updates, a waiting timer, a zero-length timer and the whole dispatch workload (update plus a
# 0.5 s wait in a loop), N nodes against N of our components, and the ratio of the two.
#   bench/peers/godot_dispatch.sh [N=10000] [frames=600]
set -eu
. "$(dirname "$0")/common.sh"
n=${1:-10000}
frames=${2:-600}
peers=$(bl_peers)
bl_need_package godot3-server godot3-server
bl_need_bench bench_runtime

ours=$("$bl_build/bench_runtime" --benchmark_format=json \
  --benchmark_filter="^BM_(UpdateDispatch|SequencesWaiting|SequenceResumeZeroWait|Dispatch)/$n\$" |
  python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    for k in ("per_update", "per_waiting", "per_resume", "per_component"):
        if k in b: print(b["name"].split("/")[0], b[k] * 1e9)')

godot() {  # workload folder; prints ns per node and frame
  local work
  work=$(mktemp -d)
  cp -r "$peers/$1/." "$work/"
  HOME="$work" godot3-server --path "$work" --fixed-fps 60 -- --n="$n" --frames="$frames" 2>/dev/null |
    sed -n 's/.*ns_per_node_frame=\([0-9.]*\).*/\1/p' | tail -1
  rm -rf "$work"
}

bl_load
printf '%-34s %12s %12s %8s\n' "workload, $n each" "busline ns" "Godot 3 ns" "ratio"
while read -r peer bench; do
  ns_ours=$(echo "$ours" | awk -v b="$bench" '$1 == b { print $2 }')
  ns_peer=$(godot "$peer")
  awk -v w="$peer" -v o="$ns_ours" -v p="$ns_peer" 'BEGIN {
    if (o == "" || p == "") { printf "%-34s %12s %12s %8s\n", w, o, p, "?"; exit }
    printf "%-34s %12.2f %12.1f %7.0fx\n", w, o, p, p / o }'
done <<'LIST'
godot-update BM_UpdateDispatch
godot-wait BM_SequencesWaiting
godot-resume BM_SequenceResumeZeroWait
godot-dispatch BM_Dispatch
LIST
bl_load
