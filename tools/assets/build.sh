#!/usr/bin/env bash
# Rebuilds every model under assets/models/ from its Blender script (needs blender and
# python3-numpy). The file name picks what a script builds. Runs up to $JOBS Blenders at once.
#   tools/assets/build.sh            all models
#   tools/assets/build.sh bus_city   only the named ones
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/assets/models"
jobs="${JOBS:-4}"
mkdir -p "$out"

# model name -> script
declare -A script
for k in bus_city bus_articulated bus_double bus_midi bus_coach bus_electric; do script[$k]=bus; done
for k in car_hatchback car_saloon car_taxi car_van car_pickup truck_delivery; do script[$k]=car; done
for k in passenger_1 passenger_2 passenger_3 passenger_4 passenger_5 passenger_6 guard; do
  script[$k]=person
done
for k in building_shop_1 building_shop_2 building_flats_1 building_flats_2 building_office_1 \
  building_office_2 building_house_1 building_depot building_shopfront; do script[$k]=building; done
for k in bus_stop streetlight traffic_light sign_speed sign_bus bench bin fence railing tree pine \
  tree_birch checkpost checkpost_gate tunnel horizon; do script[$k]=props; done
for k in truck trailer_box trailer_tanker trailer_flat cargo_crates cargo_logs cargo_pipes \
  cargo_container; do script[$k]=truck; done

names=("$@")
if [ ${#names[@]} -eq 0 ]; then names=("${!script[@]}"); fi
fail=0
build_one() {
  local name="$1" log
  log="$(blender -b --factory-startup --python "$root/tools/assets/${script[$name]}.py" -- "$out/$name.glb" 2>&1)" || true
  if grep -q "^MODEL $name.glb" <<<"$log"; then
    grep "^MODEL" <<<"$log"
  else
    echo "FAILED $name"; grep -i "error" <<<"$log" | grep -v Draco | head -5
    return 1
  fi
}
for name in "${names[@]}"; do
  if [ -z "${script[$name]:-}" ]; then echo "unknown model $name"; exit 2; fi
  build_one "$name" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || fail=1; done
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || fail=1; done
du -sh "$out"
exit $fail
