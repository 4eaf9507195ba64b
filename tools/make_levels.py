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
LANE = 3.5


def turn(node, quarter):
    x, z = node
    for _ in range(quarter % 4):
        x, z = z, -x
    return (x, z)


def world(route):
    return [[x * BLOCK, z * BLOCK] for x, z in route]


def lane_geometry(route):
    """Length of the lane and the stretches taken by its rounded corners, as the game builds it
    (offset 3.5 m to the right of travel, corners of radius 16 m, clipped on short legs)."""
    nodes = [(x * BLOCK, z * BLOCK) for x, z in route]
    legs = []
    for (ax, az), (bx, bz) in zip(nodes, nodes[1:]):
        n = math.hypot(bx - ax, bz - az)
        d = ((bx - ax) / n, (bz - az) / n)
        off = (d[1] * LANE, -d[0] * LANE)  # right of travel
        legs.append(((ax + off[0], az + off[1]), (bx + off[0], bz + off[1]), d))
    total, corners = 0.0, []
    cursor = legs[0][0]
    for i, (a, b, d) in enumerate(legs):
        if i + 1 == len(legs):
            total += math.dist(cursor, b)
            break
        na, nb, nd = legs[i + 1]
        if d[0] * nd[0] + d[1] * nd[1] > 0.999:
            continue
        corner = (na[0], a[1]) if abs(d[0]) > 0.5 else (a[0], na[1])
        r = min(CORNER, min(math.dist(cursor, corner), math.dist(corner, nb)) * 0.9)
        total += math.dist(cursor, corner) - r
        start = total
        total += math.pi * r / 2
        corners.append((start, total))
        cursor = (corner[0] + nd[0] * r, corner[1] + nd[1] * r)
    return total, corners


def lane_length(route):
    return lane_geometry(route)[0]


def on_straight(route, s, before, after):
    """The first distance from s on whose stretch [s - before, s + after] the lane runs straight,
    so gates, stops and tunnels never sit in a bend."""
    for a, b in lane_geometry(route)[1]:
        if s + after > a - 1 and s - before < b + 1:
            s = b + 1 + before
    return round(s, 1)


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
        stops.append({"kind": "drop", "s": on_straight(route, length * 0.45, 25, 10), "passengers": 1,
                          "final": False})
        if i >= 5:
            stops.append({"kind": "pick", "s": on_straight(route, length * 0.6, 25, 10), "passengers": 2})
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
        level["checkposts"] = [on_straight(route, length * 0.3, 30, 12)]
    if i >= 4:
        a = on_straight(route, length * 0.7, 10, 70)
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
    corners = lane_geometry(route)[1]
    while s < end - 10:
        # A bus's ends swing wide of its wheels in a bend: the cones stand further out there.
        in_bend = any(a - 8 <= s <= b + 8 for a, b in corners)
        side = 4.8 if in_bend else 3.1
        cones.append({"s": round(s, 1), "side": side})
        cones.append({"s": round(s, 1), "side": -side})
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
