# Shared by the side-by-side scripts: where the peers and our benchmarks are, and installing a
# Debian package when it is missing.
bl_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bl_build=${BL_BENCH_BUILD:-$bl_root/build/release}

bl_peers() {
  for d in "${BL_PEERS:-}" "$bl_root/../shared/peers" "$bl_root/../../shared/peers"; do
    if [ -n "$d" ] && [ -d "$d" ]; then
      (cd "$d" && pwd)
      return
    fi
  done
  echo "peers not found: set BL_PEERS to the peers folder" >&2
  exit 1
}

bl_need_package() {  # command package
  command -v "$1" >/dev/null 2>&1 && return
  echo "installing $2" >&2
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y "$2" >&2
  else
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y "$2" >&2
  fi
}

bl_need_bench() {  # target; built (or brought up to date) with the release settings
  if [ ! -f "$bl_build/build.ninja" ]; then
    cmake -S "$bl_root" -B "$bl_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$bl_build" -j "${BL_JOBS:-3}" --target "$1" >&2
}

bl_load() { echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"; }
