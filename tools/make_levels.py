#!/usr/bin/env python3
"""Writes the district maps (assets/maps/) and the level files (assets/levels/); run it again
after changing a layout. Deterministic: the same script writes the same files.

Each environment has its own district: streets as nodes and roads, building plots with a kind,
a ground profile. Level routes are walks along those roads, each leg the way it may be driven;
every feature is placed by its distance along the route's lane (the lane keeps 3.5 m right of
the centre line and rounds every turn with a 16 m arc, as the game builds it). No two levels of
a flow in a district share a street sequence (two legs in a row, either way round); difficulty
grows with the index.
"""
import json
import math
import os
import random

HERE = os.path.dirname(__file__)
MAPS = os.path.join(HERE, "..", "assets", "maps")
LEVELS = os.path.join(HERE, "..", "assets", "levels")
CORNER = 16
LANE = 3.5


# ------------------------------------------------------------------------------ districts

class District:
    def __init__(self, name, env):
        self.name, self.env = name, env
        self.nodes = {}      # id -> (x, z)
        self.lights = set()
        self.roads = []      # dicts
        self.plots, self.areas = [], []
        self.profile = []
        self.water_below_z = None
        self.bounds = None
        self.stop_names = {}  # road key -> street name

    def node(self, nid, x, z):
        self.nodes[nid] = (round(x, 2), round(z, 2))
        return nid

    def road(self, a, b, width=14, oneway=False, bridge=False, name=None):
        self.roads.append({"from": a, "to": b, "width": width, "oneway": oneway, "bridge": bridge})
        if name:
            self.stop_names[(a, b)] = self.stop_names[(b, a)] = name

    def neighbours(self, n):
        out = []
        for r in self.roads:
            if r["from"] == n:
                out.append(r["to"])
            elif r["to"] == n and not r["oneway"]:
                out.append(r["from"])
        return out

    def road_of(self, a, b):
        for r in self.roads:
            if (r["from"], r["to"]) == (a, b) or ((r["to"], r["from"]) == (a, b) and not r["oneway"]):
                return r
        return None

    def two_way(self, a, b):
        r = self.road_of(a, b)
        return r is not None and not r["oneway"]

    def street_name(self, a, b):
        return self.stop_names.get((a, b), "Main Street")

    def clear_plots(self):
        """Drops every plot that reaches onto a road or its pavement."""
        def hits(p):
            for r in self.roads:
                (ax, az), (bx, bz) = self.nodes[r["from"]], self.nodes[r["to"]]
                reach = r["width"] / 2 + 5
                n = max(2, int(math.dist((ax, az), (bx, bz)) // 3))
                for k in range(n + 1):
                    x, z = ax + (bx - ax) * k / n, az + (bz - az) * k / n
                    if abs(x - p["x"]) < p["w"] / 2 + reach and abs(z - p["z"]) < p["d"] / 2 + reach:
                        return True
            return False
        self.plots = [p for p in self.plots if p["kind"] == "park" or not hits(p)]

    def json(self):
        self.clear_plots()
        xs = [p[0] for p in self.nodes.values()]
        zs = [p[1] for p in self.nodes.values()]
        b = self.bounds or (min(xs) - 60, max(xs) + 60, min(zs) - 60, max(zs) + 60)
        out = {
            "district": self.name,
            "bounds": {"min_x": b[0], "max_x": b[1], "min_z": b[2], "max_z": b[3]},
            "nodes": [dict({"id": k, "x": v[0], "z": v[1]}, **({"lights": True} if k in self.lights else {}))
                      for k, v in self.nodes.items()],
            "roads": [{k: v for k, v in r.items() if v is not False} for r in self.roads],
            "plots": self.plots,
        }
        if self.areas:
            out["areas"] = self.areas
        if self.profile:
            out["profile"] = self.profile
        if self.water_below_z is not None:
            out["water_below_z"] = self.water_below_z
        return out


def fill_blocks(d, xs, zs, kinds, rng, margin=13, skip=()):
    """Buildings in every block between the streets at xs (columns) and zs (rows)."""
    for i in range(len(xs) - 1):
        for j in range(len(zs) - 1):
            if (i, j) in skip:
                continue
            x0, x1 = xs[i] + margin, xs[i + 1] - margin
            z0, z1 = zs[j] + margin, zs[j + 1] - margin
            w, dd = x1 - x0, z1 - z0
            if w < 12 or dd < 12:
                continue
            kind, hmin, hmax, size = kinds(i, j, rng)
            nx = max(1, int(w // size))
            nz = max(1, int(dd // size))
            for a in range(nx):
                for c in range(nz):
                    if 0 < a < nx - 1 and 0 < c < nz - 1:
                        continue  # a yard inside the block
                    pw, pd = w / nx, dd / nz
                    d.plots.append({
                        "x": round(x0 + pw * (a + 0.5), 1), "z": round(z0 + pd * (c + 0.5), 1),
                        "w": round(pw * 0.82, 1), "d": round(pd * 0.82, 1),
                        "h": round(rng.uniform(hmin, hmax), 1), "kind": kind(a, c) if callable(kind) else kind})


def night():
    """Downtown: a dense grid 100 m apart; every other street one-way, alternating direction."""
    d = District("downtown", "Night")
    rng = random.Random(11)
    R = range(-4, 5)
    for i in R:
        for j in R:
            d.node(f"n{i}_{j}", i * 100, j * 100)
            if i % 2 == 0 and j % 2 == 0:
                d.lights.add(f"n{i}_{j}")
    avenues = ["Broad", "Harbour", "King", "Queen", "Mercer", "Vine", "Elm", "Union", "Lamp"]
    for i in R:
        for j in range(-4, 4):
            a, b = f"n{i}_{j}", f"n{i}_{j + 1}"
            name = avenues[i + 4] + " Street"
            if i % 2:
                (a, b) = (a, b) if i % 4 == 1 or i % 4 == -3 else (b, a)
                d.road(a, b, 12, oneway=True, name=name)
            else:
                d.road(a, b, 14, name=name)
    rows = ["1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th"]
    for j in R:
        for i in range(-4, 4):
            a, b = f"n{i}_{j}", f"n{i + 1}_{j}"
            name = rows[j + 4] + " Avenue"
            if j % 2:
                (a, b) = (a, b) if j % 4 == 1 or j % 4 == -3 else (b, a)
                d.road(a, b, 12, oneway=True, name=name)
            else:
                d.road(a, b, 14, name=name)
    xs = [i * 100 for i in R]

    def kinds(i, j, rng):
        k = rng.choice(["tower", "office", "tower", "flats"])
        return (lambda a, c: "shop" if (a + c) % 3 == 0 else k), 25, 75, 34
    fill_blocks(d, xs, xs, kinds, rng, margin=14)
    d.bounds = (-440, 440, -440, 440)
    return d


def autumn():
    """Suburbs: streets that wander off the grid, a roundabout at the centre, a park road."""
    d = District("suburbs", "Autumn")
    rng = random.Random(23)
    S = 130
    R = range(-3, 4)
    pos = {}
    for i in R:
        for j in R:
            x, z = i * S, j * S
            edge = abs(i) == 3 or abs(j) == 3
            near = abs(i) + abs(j) <= 1
            if not edge and not near:
                x += 16 * math.sin(1.7 * i + 2.3 * j)
                z += 16 * math.cos(2.1 * i - 1.3 * j)
            pos[(i, j)] = (x, z)
            if (i, j) != (0, 0):
                d.node(f"a{i}_{j}", x, z)
    # The roundabout: eight nodes on a ring, driven anticlockwise (traffic keeps right).
    ring = []
    for k in range(8):
        ang = math.radians(45 * k)
        ring.append(d.node(f"ring{k}", 34 * math.cos(ang), 34 * math.sin(ang)))
    for k in range(8):
        d.road(ring[k], ring[(k + 1) % 8], 12, oneway=True, name="Maple Circus")
    names = ["Acorn", "Birch", "Chestnut", "Dell", "Elder", "Fern", "Grove"]
    spokes = {(1, 0): ring[0], (0, 1): ring[2], (-1, 0): ring[4], (0, -1): ring[6]}
    park = {(-2, 1), (-1, 1), (-2, 2), (-1, 2)}
    for i in R:
        for j in R:
            for di, dj, nm in ((1, 0, "Lane"), (0, 1, "Road")):
                ni, nj = i + di, j + dj
                if ni > 3 or nj > 3:
                    continue
                a = f"a{i}_{j}" if (i, j) != (0, 0) else None
                b = f"a{ni}_{nj}" if (ni, nj) != (0, 0) else None
                if a is None:
                    a = spokes[(ni, nj)]
                if b is None:
                    b = spokes[(i, j)]
                if (i, j) in park and (ni, nj) in park:
                    continue  # the park has its own road
                street = names[(j + 3) if di else (i + 3)] + " " + nm
                d.road(a, b, 13, name=street)
    # The park road curves from one corner of the park to the other.
    prev = "a-3_1"
    for k in range(1, 6):
        t = k / 6
        x = -3 * S + t * 2 * S
        z = 1 * S + t * S + 40 * math.sin(math.pi * t)
        cur = d.node(f"park{k}", x, z)
        d.road(prev, cur, 11, name="Park Drive")
        prev = cur
    d.road(prev, "a-1_2", 11, name="Park Drive")
    d.plots.append({"x": -2 * S, "z": 1.5 * S, "w": 2 * S - 30, "d": S - 30, "h": 1, "kind": "park"})
    # Lights at the busier crossings of four streets (not by the roundabout or the park).
    for i in range(-2, 3):
        for j in range(-2, 3):
            nid = f"a{i}_{j}"
            if (i + j) % 2 == 0 and abs(i) + abs(j) > 1 and nid in d.nodes and len(d.neighbours(nid)) == 4:
                d.lights.add(nid)
    # Houses along the streets (not in the park, not on the roundabout's island).
    xs = [i * S for i in R]

    def kinds(i, j, rng):
        return "house", 5, 9, 24
    fill_blocks(d, xs, xs, kinds, rng, margin=22, skip={(0, 3), (1, 4), (0, 4), (1, 3)})
    d.plots = [p for p in d.plots if p["kind"] == "park" or not (
        -3 * S < p["x"] < -1 * S and 1 * S < p["z"] < 2 * S + 20)]
    d.bounds = (-3 * S - 50, 3 * S + 50, -3 * S - 50, 3 * S + 50)
    return d


def snow():
    """Hill town: the ground climbs from the south to a plateau, and a ravine north of it is
    crossed by three bridges."""
    d = District("hill town", "Snow")
    rng = random.Random(37)
    S = 120
    d.profile = [[-600, 0], [-150, 0], [-30, 8], [150, 8], [190, -10], [290, -10], [330, 8],
                 [600, 8]]
    cols = range(-3, 4)
    rows = [-3, -2, -1, 0, 1, 3]  # no row in the ravine (z = 240)
    for i in cols:
        for j in rows:
            d.node(f"s{i}_{j}", i * S, j * S)
    names = ["Pine", "Spruce", "Larch", "Summit", "Fir", "Cedar", "Alder"]
    for i in cols:
        for a, b in zip(rows, rows[1:]):
            if b - a == 2:  # over the ravine
                if i % 2 == 0:
                    d.road(f"s{i}_{a}", f"s{i}_{b}", 12, bridge=True, name=names[i + 3] + " Bridge")
                continue
            d.road(f"s{i}_{a}", f"s{i}_{b}", 13, name=names[i + 3] + " Hill")
    rnames = {-3: "Low Street", -2: "Mill Street", -1: "Slope Street", 0: "Market Street",
              1: "Top Street", 3: "Ridge Street"}
    for j in rows:
        for i in range(-3, 3):
            d.road(f"s{i}_{j}", f"s{i + 1}_{j}", 13, name=rnames[j])
    # Lights where the hill streets cross the level streets below the ravine.
    for i in (-2, 0, 2):
        for j in (-2, 0):
            if len(d.neighbours(f"s{i}_{j}")) == 4:
                d.lights.add(f"s{i}_{j}")
    xs = [i * S for i in cols]

    def kinds(i, j, rng):
        return (lambda a, c: rng.choice(["house", "flats", "shop"])), 7, 16, 28
    fill_blocks(d, xs, [r * S for r in (-3, -2, -1, 0, 1)], kinds, rng, margin=20)
    for i in range(len(xs) - 1):
        for x in (xs[i] + 40, xs[i] + 80):
            d.plots.append({"x": x, "z": 420, "w": 20, "d": 20, "h": round(rng.uniform(6, 12), 1),
                            "kind": "house"})
    d.bounds = (-3 * S - 50, 3 * S + 50, -3 * S - 50, 3 * S + 50)
    return d


def day():
    """Waterfront: wide avenues 140 m apart, a ring road around them with cut corners, the
    promenade along the water in the south and a bus station by the harbour."""
    d = District("waterfront", "Day")
    rng = random.Random(41)
    S = 140
    R = range(-2, 3)
    for i in R:
        for j in R:
            d.node(f"d{i}_{j}", i * S, j * S)
            if (i + j) % 2 == 0 and abs(i) < 2 and abs(j) < 2:
                d.lights.add(f"d{i}_{j}")
    # The ring: around the grid 3 blocks out, corners cut at 45 degrees.
    E = 3 * S
    ring_pts = [(-E + 60, -E), (-2 * S, -E), (-S, -E), (0, -E), (S, -E), (2 * S, -E), (E - 60, -E),
                (E, -E + 60), (E, -2 * S), (E, -S), (E, 0), (E, S), (E, 2 * S), (E, E - 60),
                (E - 60, E), (2 * S, E), (S, E), (0, E), (-S, E), (-2 * S, E), (-E + 60, E),
                (-E, E - 60), (-E, 2 * S), (-E, S), (-E, 0), (-E, -S), (-E, -2 * S), (-E, -E + 60)]
    ring = [d.node(f"ring{k}", x, z) for k, (x, z) in enumerate(ring_pts)]
    for k in range(len(ring)):
        name = "Harbour Promenade" if ring_pts[k][1] == -E and ring_pts[(k + 1) % len(ring)][1] == -E \
            else "Ring Road"
        d.road(ring[k], ring[(k + 1) % len(ring)], 18, name=name)
    av = ["Ocean", "Pier", "Lighthouse", "Bay", "Sail"]
    for i in R:
        for j in R:
            if j < 2:
                d.road(f"d{i}_{j}", f"d{i}_{j + 1}", 20, name=av[i + 2] + " Avenue")
            if i < 2:
                d.road(f"d{i}_{j}", f"d{i + 1}_{j}", 20, name=av[j + 2] + " Boulevard")
    # Spokes from the grid's edge to the ring.
    for k in R:
        d.road(f"d{k}_-2", ring[ring_pts.index((k * S, -E))], 20, name=av[k + 2] + " Avenue")
        d.road(f"d{k}_2", ring[ring_pts.index((k * S, E))], 20, name=av[k + 2] + " Avenue")
        d.road(f"d-2_{k}", ring[ring_pts.index((-E, k * S))], 20, name=av[k + 2] + " Boulevard")
        d.road(f"d2_{k}", ring[ring_pts.index((E, k * S))], 20, name=av[k + 2] + " Boulevard")
    d.water_below_z = -E - 40
    # The bus station: a paved yard with bays beside the promenade.
    d.areas.append({"x": -S / 2, "z": -E + 45, "w": 100, "d": 50, "kind": "station"})
    d.plots.append({"x": -S / 2, "z": -E + 80, "w": 90, "d": 14, "h": 6, "kind": "station"})
    xs = [k * S for k in range(-3, 4)]

    def kinds(i, j, rng):
        return (lambda a, c: rng.choice(["office", "flats", "shop"])), 14, 40, 40
    fill_blocks(d, xs, xs, kinds, rng, margin=18, skip={(2, 0)})
    d.bounds = (-E - 40, E + 40, -E - 40, E + 40)
    return d


# ------------------------------------------------------------------------------ lanes

def lane_geometry(pts, nodes_out=None):
    """Length of the lane along world points and the stretches taken by its rounded corners,
    as the game builds it; `nodes_out` gets where the lane passes each inner node."""
    legs = []
    for (ax, az), (bx, bz) in zip(pts, pts[1:]):
        n = math.hypot(bx - ax, bz - az)
        dx, dz = (bx - ax) / n, (bz - az) / n
        off = (dz * LANE, -dx * LANE)
        legs.append(((ax + off[0], az + off[1]), (bx + off[0], bz + off[1]), (dx, dz)))
    total, corners = 0.0, []
    cursor = legs[0][0]
    for i, (a, b, dv) in enumerate(legs):
        if i + 1 == len(legs):
            total += math.dist(cursor, b)
            break
        na, nb, nd = legs[i + 1]
        turn = dv[0] * nd[0] + dv[1] * nd[1]
        if turn > 0.999:
            if nodes_out is not None:
                nodes_out.append(total + math.dist(cursor, b))
            continue
        cross = dv[0] * nd[1] - dv[1] * nd[0]
        gx, gz = na[0] - a[0], na[1] - a[1]
        t = (gx * nd[1] - gz * nd[0]) / cross
        corner = (a[0] + dv[0] * t, a[1] + dv[1] * t)
        ang = math.acos(max(-1.0, min(1.0, turn)))
        th = math.tan(ang / 2)
        tangent = min(CORNER * th, min(math.dist(cursor, corner), math.dist(corner, nb)) * 0.9)
        r = tangent / th
        total += math.dist(cursor, corner) - tangent
        start = total
        total += r * ang
        corners.append((start, total))
        if nodes_out is not None:
            nodes_out.append((start + total) / 2)
        cursor = (corner[0] + nd[0] * tangent, corner[1] + nd[1] * tangent)
    return total, corners


def straight_at(length, corners, s, before, after, lo=15.0, hi=None):
    """The distance nearest to s whose stretch [s - before, s + after] runs straight and lies
    within [lo, hi]."""
    hi = length - 20 if hi is None else hi
    edges = [(-1e9, -1e9)] + corners + [(1e9, 1e9)]
    best = None
    for (a0, a1), (b0, b1) in zip(edges, edges[1:]):
        first, last = max(a1 + 1 + before, lo), min(b0 - 1 - after, hi)
        if first > last:
            continue
        c = min(max(s, first), last)
        if best is None or abs(c - s) < abs(best - s):
            best = c
    return None if best is None else round(best, 1)


# ------------------------------------------------------------------------------ routes

def triples(route):
    out = set()
    for a, b, c in zip(route, route[1:], route[2:]):
        out.add((a, b, c))
        out.add((c, b, a))
    return out


def find_route(d, rng, legs_wanted, used, min_first=90, need_two_way=False, tries=400):
    """A walk of `legs_wanted` legs along drivable roads: no node twice, no sharp turn back, no
    street sequence of `used`; searched depth first from random starts."""
    ids = sorted(d.nodes)

    def turn_ok(p, q, r):
        p, q, r = d.nodes[p], d.nodes[q], d.nodes[r]
        v1 = (q[0] - p[0], q[1] - p[1])
        v2 = (r[0] - q[0], r[1] - q[1])
        return (v1[0] * v2[0] + v1[1] * v2[1]) / (math.hypot(*v1) * math.hypot(*v2)) >= -1e-6

    def acceptable(route):
        pts = [d.nodes[n] for n in route]
        if math.dist(pts[0], pts[1]) < min_first or math.dist(pts[-1], pts[-2]) < 70:
            return False
        return lane_geometry(pts)[0] >= 150 * legs_wanted ** 0.5

    budget = [0]

    def dfs(route):
        budget[0] += 1
        if budget[0] > 5000:
            return None
        if len(route) == legs_wanted + 1:
            return list(route) if acceptable(route) else None
        cur = route[-1]
        options = [n for n in sorted(d.neighbours(cur)) if n not in route and
                   (not need_two_way or d.two_way(cur, n))]
        if len(route) >= 2:
            options = [n for n in options if turn_ok(route[-2], cur, n) and
                       (route[-2], cur, n) not in used]
        rng.shuffle(options)
        for n in options:
            route.append(n)
            found = dfs(route)
            route.pop()
            if found:
                return found
        return None

    for _ in range(tries):
        budget[0] = 0
        found = dfs([rng.choice(ids)])
        if found:
            return found
    raise RuntimeError(f"no route of {legs_wanted} legs left in {d.name}")


def spread(first, last, n):
    if n <= 0:
        return []
    if n == 1:
        return [round((first + last) / 2, 1)]
    step = (last - first) / (n - 1)
    return [round(first + i * step, 1) for i in range(n)]


def stop_name(d, route, pts, s):
    """The street the stop stands on: the leg whose stretch of lane holds s."""
    acc = 0.0
    for k in range(len(pts) - 1):
        acc += math.dist(pts[k], pts[k + 1])
        if s <= acc:
            return d.street_name(route[k], route[k + 1])
    return d.street_name(route[-2], route[-1])


def fail_zone_behind(d, route):
    """A closed stretch of road behind the start, when a road goes on back there."""
    (x0, z0), (x1, z1) = d.nodes[route[0]], d.nodes[route[1]]
    n = math.hypot(x1 - x0, z1 - z0)
    fx, fz = (x1 - x0) / n, (z1 - z0) / n
    for other in d.neighbours(route[0]) + [r["from"] for r in d.roads if r["to"] == route[0]]:
        ox, oz = d.nodes[other]
        m = math.hypot(ox - x0, oz - z0)
        if (ox - x0) / m * fx + (oz - z0) / m * fz < -0.99 and m > 60:
            width = d.road_of(other, route[0]) or d.road_of(route[0], other)
            w = width["width"] if width else 14
            cx, cz = x0 - fx * 0.45 * m, z0 - fz * 0.45 * m
            along_x = abs(fx) > abs(fz)
            return [{"x": round(cx, 1), "z": round(cz, 1), "width": 20 if along_x else w,
                     "depth": w if along_x else 20}]
    return []


def bus_level(d, env, i, route, rng):
    pts = [d.nodes[n] for n in route]
    length, corners = lane_geometry(pts)
    end = straight_at(length, corners, length - 30, 25, 10)
    level = {"flow": "bus", "environment": env, "index": i, "route": [list(p) for p in pts],
             "start_s": 10}
    finish_line = (i % 3 == 2)
    first = straight_at(length, corners, 45, 25, 10, lo=35)
    # Who boards where and who leaves where: every passenger alights at a later stop.
    stops = []
    board = min(1 + (i + 1) // 2, 4)
    stops.append({"kind": "pick", "s": first, "passengers": board})
    aboard = board
    if i >= 2:
        s1 = straight_at(length, corners, length * 0.42, 25, 10, lo=first + 60, hi=end - 120)
        off = max(1, aboard // 2)
        stops.append({"kind": "drop", "s": s1, "passengers": off, "final": False})
        aboard -= off
        if i >= 4:
            s2 = straight_at(length, corners, length * 0.62, 25, 10, lo=s1 + 60, hi=end - 60)
            more = 1 + i // 3
            stops.append({"kind": "pick", "s": s2, "passengers": more})
            aboard += more
    if finish_line:
        # The riders still aboard get off at the last stop before the finish line.
        if len(stops) == 1 or stops[-1]["kind"] == "pick":
            last = straight_at(length, corners, (stops[-1]["s"] + end) / 2, 25, 10,
                               lo=stops[-1]["s"] + 50, hi=end - 50)
            stops.append({"kind": "drop", "s": last, "passengers": aboard, "final": False})
        else:
            stops[-1]["passengers"] += aboard
        aboard = 0
        level["finish_s"] = end
    else:
        stops.append({"kind": "drop", "s": end, "passengers": aboard, "final": True})
    for st in stops:
        st["name"] = stop_name(d, route, pts, st["s"])
    level["stops"] = stops
    stop_s = [st["s"] for st in stops]
    between = spread(90, end - 40, 2 + i)
    chain = sorted(set(stop_s + between + ([end] if finish_line else [])))
    pruned = []
    for s in chain:
        if not pruned or s - pruned[-1] >= 35:
            pruned.append(s)
        elif s in stop_s:
            pruned[-1] = s
    level["checkpoints"] = pruned
    busy = set(stop_s) | ({end} if finish_line else set())
    if i >= 3:
        cp = straight_at(length, corners, length * 0.3, 30, 12, lo=first + 40)
        if cp is not None and all(abs(cp - s) > 40 for s in busy):
            level["checkposts"] = [cp]
            busy.add(cp)
    if i >= 4:
        # A tunnel over no junction: no cross street or traffic light inside it.
        inner = []
        lane_geometry(pts, inner)
        a = straight_at(length, sorted(corners + [(n - 9, n + 9) for n in inner]),
                        length * 0.75, 10, 70, lo=first + 40)
        if a is not None and all(s < a - 30 or s > a + 90 for s in busy):
            level["tunnels"] = [{"from": a, "to": round(a + 60, 1)}]
    two_way = all(d.two_way(a, b) for a, b in zip(route, route[1:]))
    traffic = []
    if two_way:
        traffic.append({"lane": "oncoming", "s": 60, "count": 3 + 2 * i,
                        "spacing": max(40, round(length / (4 + 2 * i))), "speed_kmh": 30 + 2 * i})
    if two_way and i >= 1:
        traffic.append({"lane": "ahead", "s": 140, "count": 1 + i // 2, "spacing": 120,
                        "speed_kmh": 28})
    elif not two_way:
        # A one-way street has no oncoming lane: as many cars, all going our way.
        count = min(3 + 2 * i, int((length - 200) // 60))
        traffic.append({"lane": "ahead", "s": 120, "count": count,
                        "spacing": max(60, round((length - 160) / count)), "speed_kmh": 28})
    level["traffic"] = traffic
    # Busier streets with every level: cars on the cross streets (in all; what they cannot take
    # drives the route's streets), parked cars, people.
    level["streets"] = {"cross_cars": 4 + 5 * i, "parked_cars": 4 + 3 * i,
                        "pedestrians": 4 + 6 * i, "crossings": 1 + i // 2}
    zones = fail_zone_behind(d, route)
    if zones:
        level["fail_zones"] = zones
    return level


def parking_level(d, i, route):
    pts = [d.nodes[n] for n in route]
    length, corners = lane_geometry(pts)
    end = round(length - 25, 1)
    cones = []
    s = 40.0
    gap = 18 - i * 2
    while s < end - 10:
        in_bend = any(a - 10 <= s <= b + 10 for a, b in corners)
        side = 5.6 if in_bend else 3.1
        cones.append({"s": round(s, 1), "side": side})
        cones.append({"s": round(s, 1), "side": -side})
        s += gap
    return {
        "flow": "parking", "environment": "Day", "index": i, "route": [list(p) for p in pts],
        "start_s": 10, "finish_s": end, "obstacles": cones,
        "checkpoints": [round(x, 1) for x in spread(60, end, 2 + i // 2)], "traffic": [],
    }


def along(pts, s):
    """The point `s` metres along the route's centre line (near enough the lane's)."""
    for a, b in zip(pts, pts[1:]):
        n = math.dist(a, b)
        if s <= n:
            return (a[0] + (b[0] - a[0]) * s / n, a[1] + (b[1] - a[1]) * s / n)
        s -= n
    return pts[-1]


def cargo_level(d, env, i, route, bays):
    """`bays`: where the district's other missions load; this one loads at least 60 m away."""
    pts = [d.nodes[n] for n in route]
    length, corners = lane_geometry(pts)
    end = round(length - 30, 1)
    two_way = all(d.two_way(a, b) for a, b in zip(route, route[1:]))
    traffic = []
    if two_way:
        traffic.append({"lane": "oncoming", "s": 80, "count": 2 + i, "spacing": 80,
                        "speed_kmh": 32})
    cargo_s = None
    for wanted in range(60, 300, 30):
        cargo_s = straight_at(length, corners, wanted, 20, 10, lo=45)
        if all(math.dist(along(pts, cargo_s), b) >= 60 for b in bays):
            break
    bays.append(along(pts, cargo_s))
    return {
        "flow": "cargo", "environment": env, "index": i, "route": [list(p) for p in pts],
        "start_s": 10, "cargo_point_s": cargo_s,
        "checkpoints": spread(cargo_s + 70, end, 2 + i), "traffic": traffic,
        # Busier streets with every mission, as on the bus routes.
        "streets": {"cross_cars": 3 + 5 * i, "parked_cars": 4 + 3 * i,
                    "pedestrians": 4 + 6 * i, "crossings": 1 + i // 2},
    }


def write(folder, name, data):
    with open(os.path.join(folder, name + ".json"), "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def main():
    os.makedirs(MAPS, exist_ok=True)
    os.makedirs(LEVELS, exist_ok=True)
    districts = [night(), autumn(), snow(), day()]
    for d in districts:
        write(MAPS, d.env.lower(), d.json())
        rng = random.Random(hash(d.name) & 0 if False else len(d.name) * 7919)
        used = set()
        shortest = 0
        for i in range(7):
            while True:
                route = find_route(d, rng, 3 + i, used, need_two_way=(i < 2))
                length = lane_geometry([d.nodes[n] for n in route])[0]
                if length > shortest + 40:
                    break
            shortest = length
            used |= triples(route)
            write(LEVELS, f"bus_{d.env.lower()}_{i}", bus_level(d, d.env, i, route, rng))
        used_cargo = set()
        bays = []
        for i in range(5):
            route = find_route(d, rng, 3 + i, used_cargo)
            used_cargo |= triples(route)
            write(LEVELS, f"cargo_{d.env.lower()}_{i}", cargo_level(d, d.env, i, route, bays))
        if d.env == "Day":
            used_parking = set()
            for i in range(5):
                route = find_route(d, rng, 2 + i // 2, used_parking)
                used_parking |= triples(route)
                write(LEVELS, f"parking_{i}", parking_level(d, i, route))


if __name__ == "__main__":
    main()
