#!/usr/bin/env python3
"""Writes the level files under assets/levels/ (run it again after changing a layout).

Routes run along the city grid (street centre lines every 120 m); every feature is placed by
its distance along the route's lane. Difficulty grows with the index: longer routes, more
stops, intermediate drop-offs, denser traffic, checkposts and tunnels.
"""
import json
import math
import os

BLOCK = 120
OUT = os.path.join(os.path.dirname(__file__), "..", "assets", "levels")

# Routes in grid coordinates, one per level index; each environment turns them about the
# centre so the four cities play differently.
BUS_ROUTES = [
    [(0, -2), (0, 0), (2, 0)],
    [(0, -2), (0, 0), (2, 0), (2, 2)],
    [(-2, -2), (-2, 0), (0, 0), (0, 2), (2, 2)],
    [(-2, -3), (-2, 0), (1, 0), (1, 2)],
    [(-3, -2), (0, -2), (0, 1), (2, 1), (2, 3)],
    [(-3, -3), (-3, 0), (0, 0), (0, 3), (3, 3)],
    [(-3, -3), (-3, 1), (-1, 1), (-1, -1), (2, -1), (2, 3)],
]
PARKING_ROUTES = [
    [(0, -1), (0, 1)],
    [(0, -1), (0, 1), (1, 1)],
    [(-1, -1), (-1, 1), (1, 1)],
    [(-1, -2), (-1, 0), (1, 0), (1, 1)],
    [(-2, -2), (-2, 0), (0, 0), (0, 2)],
]
CARGO_ROUTES = [
    [(0, -2), (0, 0), (2, 0)],
    [(0, -2), (0, 1), (2, 1)],
    [(-2, -2), (-2, 0), (1, 0), (1, 2)],
    [(-3, -2), (0, -2), (0, 1), (2, 1)],
    [(-3, -3), (-3, 0), (0, 0), (0, 3), (2, 3)],
]
ENVIRONMENTS = ["Night", "Autumn", "Snow", "Day"]
CORNER = 16


def turn(node, quarter):
    x, z = node
    for _ in range(quarter % 4):
        x, z = z, -x
    return (x, z)


def world(route):
    return [[x * BLOCK, z * BLOCK] for x, z in route]


def lane_length(route):
    """Length of the rounded lane: legs minus what each corner cuts, plus the arcs."""
    total = 0.0
    for a, b in zip(route, route[1:]):
        total += (abs(b[0] - a[0]) + abs(b[1] - a[1])) * BLOCK
    corners = 0
    for a, b, c in zip(route, route[1:], route[2:]):
        d1 = (b[0] - a[0], b[1] - a[1])
        d2 = (c[0] - b[0], c[1] - b[1])
        if d1[0] * d2[1] - d1[1] * d2[0] != 0:
            corners += 1
    # Each corner trades 2r of straight for a quarter circle; lanes shift by ±3.5 m at turns.
    return total - corners * (2 * CORNER - math.pi * CORNER / 2) - corners * 7.5


def spread(first, last, n):
    if n <= 0:
        return []
    if n == 1:
        return [round((first + last) / 2, 1)]
    step = (last - first) / (n - 1)
    return [round(first + i * step, 1) for i in range(n)]


def fail_zone_behind(route):
    (x0, z0), (x1, z1) = route[0], route[1]
    dx, dz = (x1 - x0), (z1 - z0)
    n = math.hypot(dx, dz)
    dx, dz = dx / n, dz / n
    return {"x": round((x0 - dx * 0.55) * BLOCK, 1), "z": round((z0 - dz * 0.55) * BLOCK, 1),
            "width": 14 if dx == 0 else 20, "depth": 20 if dx == 0 else 14}


def bus_level(env_index, env, i):
    route = [turn(n, env_index) for n in BUS_ROUTES[i]]
    length = lane_length(route)
    end = length - 30
    level = {"flow": "bus", "environment": env, "index": i, "route": world(route), "start_s": 10}
    stops = [{"kind": "pick", "s": 45, "passengers": min(1 + i // 2, 3)}]
    finish_line = (i % 3 == 2)
    if i >= 2:
        # An intermediate drop-off, then a second pick-up on longer routes.
        stops.append({"kind": "drop", "s": round(length * 0.45, 1), "passengers": 1, "final": False})
        if i >= 5:
            stops.append({"kind": "pick", "s": round(length * 0.6, 1), "passengers": 2})
    if finish_line:
        level["finish_s"] = round(end, 1)
    else:
        stops.append({"kind": "drop", "s": round(end, 1), "passengers": 2, "final": True})
    level["stops"] = stops
    stop_s = [st["s"] for st in stops]
    # The guidance chain: one checkpoint at every stop, more between them.
    between = spread(90, end - 40, 2 + i)
    chain = sorted(set(stop_s + between + ([round(end, 1)] if finish_line else [])))
    # Keep checkpoints apart so each one is reached on its own.
    pruned = []
    for s in chain:
        if not pruned or s - pruned[-1] >= 35:
            pruned.append(s)
    level["checkpoints"] = pruned
    if i >= 3:
        level["checkposts"] = [round(length * 0.3, 1)]
    if i >= 4:
        a = round(length * 0.7, 1)
        level["tunnels"] = [{"from": a, "to": round(a + 60, 1)}]
    traffic = [{"lane": "oncoming", "s": 60, "count": 2 + i, "spacing": 70, "speed_kmh": 30 + 2 * i}]
    if i >= 1:
        traffic.append({"lane": "ahead", "s": 140, "count": 1 + i // 2, "spacing": 120, "speed_kmh": 28})
    level["traffic"] = traffic
    level["fail_zones"] = [fail_zone_behind(route)]
    return level


def parking_level(i):
    route = PARKING_ROUTES[i]
    length = lane_length(route)
    end = length - 25
    cones = []
    s = 40.0
    gap = 18 - i * 2
    while s < end - 10:
        cones.append({"s": round(s, 1), "side": 3.1})
        cones.append({"s": round(s, 1), "side": -3.1})
        s += gap
    return {
        "flow": "parking", "environment": "Day", "index": i, "route": world(route), "start_s": 10,
        "finish_s": round(end, 1), "obstacles": cones,
        "checkpoints": [round(x, 1) for x in spread(60, end, 2 + i // 2)],
        "traffic": [], "fail_zones": [fail_zone_behind(route)],
    }


def cargo_level(env_index, env, i):
    route = [turn(n, (env_index + 1) % 4) for n in CARGO_ROUTES[i]]
    length = lane_length(route)
    end = length - 30
    return {
        "flow": "cargo", "environment": env, "index": i, "route": world(route), "start_s": 10,
        "cargo_point_s": 60,
        "checkpoints": spread(130, end, 2 + i),
        "traffic": [{"lane": "oncoming", "s": 80, "count": 2 + i, "spacing": 80, "speed_kmh": 32}],
        "fail_zones": [fail_zone_behind(route)],
    }


def write(name, data):
    with open(os.path.join(OUT, name + ".json"), "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    for e, env in enumerate(ENVIRONMENTS):
        for i in range(len(BUS_ROUTES)):
            write(f"bus_{env.lower()}_{i}", bus_level(e, env, i))
        for i in range(len(CARGO_ROUTES)):
            write(f"cargo_{env.lower()}_{i}", cargo_level(e, env, i))
    for i in range(len(PARKING_ROUTES)):
        write(f"parking_{i}", parking_level(i))


if __name__ == "__main__":
    main()
