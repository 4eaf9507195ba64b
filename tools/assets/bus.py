"""The six buses: bus_city, bus_articulated, bus_double, bus_midi, bus_coach, bus_electric.

One builder with a table of shapes: each has its own length, height, decks, axles, doors, front
and roof. Origins sit on the road; every bus has a door centred near z = 4.35 on its right, where
the game's passengers board.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as c  # noqa: E402

SHAPES = {
    # front/rear ends (z), height, width, axles (z, steers), doors (node, z), decks
    "bus_city": dict(front=5.65, rear=-6.35, h=3.1, w=2.55, axles=[(3.0, True), (-2.9, False)],
                     doors=[("door_front", 4.45), ("door_rear", -0.6)], decks=1),
    "bus_articulated": dict(front=8.6, rear=-9.4, h=3.1, w=2.55,
                            axles=[(6.0, True), (0.6, False), (-7.2, False)],
                            doors=[("door_front", 7.4), ("door_rear", 4.35), ("door_mid", -5.0)],
                            decks=1, joint=-2.1),
    "bus_double": dict(front=5.6, rear=-5.4, h=4.4, w=2.55, axles=[(3.0, True), (-2.6, False)],
                       doors=[("door_front", 4.45), ("door_rear", 0.2)], decks=2),
    "bus_midi": dict(front=5.4, rear=-3.1, h=2.9, w=2.4, axles=[(3.0, True), (-1.5, False)],
                     doors=[("door_front", 4.3), ("door_rear", 0.5)], decks=1),
    "bus_coach": dict(front=5.7, rear=-6.8, h=3.7, w=2.55, axles=[(3.2, True), (-3.3, False)],
                      doors=[("door_front", 4.5)], decks=1, coach=True),
    "bus_electric": dict(front=5.65, rear=-6.35, h=3.3, w=2.55, axles=[(3.0, True), (-2.9, False)],
                         doors=[("door_front", 4.45), ("door_rear", -0.6)], decks=1, electric=True),
}

WHEEL_R = 0.5


def materials():
    return dict(
        paint=c.mat("paint", (1, 1, 1), rough=0.35),
        seat=c.mat("seat", (1, 1, 1), rough=0.9),
        glass=c.mat("glass", (0.16, 0.22, 0.28), alpha=0.5, rough=0.05),
        frame=c.colour("rubber", (0.07, 0.07, 0.08), rough=0.8),
        interior=c.colour("interior", (0.72, 0.72, 0.7)),
        floor=c.colour("floor", (0.3, 0.31, 0.33)),
        dark=c.colour("dark", (0.13, 0.13, 0.14), rough=0.7),
        chrome=c.colour("chrome", (0.78, 0.79, 0.8), metal=0.8, rough=0.25),
        tyre=c.colour("tyre", (0.07, 0.07, 0.075), rough=0.9),
        rim=c.colour("rim", (0.72, 0.73, 0.75), metal=0.6, rough=0.3),
        head=c.mat("lamp_head", (1.0, 0.97, 0.86), emit=1.0),
        brake=c.mat("lamp_brake", (0.78, 0.05, 0.04), emit=1.0),
        ind_l=c.mat("ind_left", (1.0, 0.55, 0.05), emit=1.0),
        ind_r=c.mat("ind_right", (1.0, 0.55, 0.05), emit=1.0),
        sign=c.mat("sign", (1.0, 0.62, 0.1), emit=1.0),
        inside=c.mat("lamp_inside", (1.0, 0.95, 0.8), emit=1.0),
        skin=c.colour("skin", (0.86, 0.67, 0.54)),
        shirt=c.colour("uniform", (0.2, 0.28, 0.5)),
        yellow=c.colour("handrail", (0.95, 0.75, 0.1), metal=0.3),
        grille=c.colour("grille", (0.2, 0.2, 0.22)),
    )


def window_bays(z0, z1, bay):
    n = max(1, int(round((z1 - z0) / bay)))
    step = (z1 - z0) / n
    return [(z0 + step * i, z0 + step * (i + 1)) for i in range(n)]


def body_section(M, name, z0, z1, h, w, sh, front_cap, rear_cap, doors, axles, decks):
    """One hollow body section from z0 (rear) to z1 (front) with its windows and doors cut."""
    floor_y = 0.32
    hw = w / 2
    rake = sh.get("rake", 0.25) if front_cap else 0.0
    prof = [(z0, floor_y), (z1, floor_y)]
    if front_cap:
        prof += [(z1, h * 0.35), (z1 - rake, h - 0.1), (z1 - rake - 0.25, h)]
    else:
        prof += [(z1, h)]
    if rear_cap:
        prof += [(z0 + 0.2, h), (z0, h - 0.15)]
    else:
        prof += [(z0, h)]
    shell = c.prism(prof, -hw, hw, M["paint"], bev=0.09, seg=3, name=name)
    cutters = []
    # Hollow inside.
    inner_front = z1 - (rake + 0.08 if front_cap else -0.5)
    inner_rear = z0 + (0.08 if rear_cap else -0.5)
    cutters.append(c.box((0, (floor_y + 0.1 + h - 0.08) / 2, (inner_front + inner_rear) / 2),
                         (w - 0.1, h - 0.08 - floor_y - 0.1, inner_front - inner_rear), M["interior"]))
    # Wheel arches.
    for (az, _) in axles:
        if z0 < az < z1:
            cutters.append(c.cylinder((0, WHEEL_R, az), WHEEL_R + 0.12, w + 0.4, "x", M["dark"], seg=16))
    # Window bands: (sill, head) per deck.
    if decks == 2:
        bands = [(1.2, 2.2), (2.65, 3.95)]
    elif sh.get("coach"):
        bands = [(1.65, 3.2)]
    else:
        bands = [(1.15, h - 0.55)]
    door_spans = [(dz - 0.62, dz + 0.62) for (_, dz) in doors if z0 < dz < z1]
    win_z0 = z0 + (0.45 if rear_cap else 0.15)
    win_z1 = z1 - (rake + 0.55 if front_cap else 0.15)
    for side in (-1, 1):
        for (sill, head) in bands:
            for (a, b) in window_bays(win_z0, win_z1, 1.5 if not sh.get("coach") else 1.25):
                a2, b2 = a + 0.06, b - 0.06
                if side > 0 and sill < 2.3 and any(a2 < d1 + 0.1 and b2 > d0 - 0.1 for (d0, d1) in door_spans):
                    continue
                cutters.append(c.box((side * (hw - 0.01), (sill + head) / 2, (a2 + b2) / 2),
                                     (0.3, head - sill, b2 - a2), M["frame"]))
    # Door openings on the right.
    for (d0, d1) in door_spans:
        cutters.append(c.box((hw, (floor_y + 0.05 + 2.55) / 2, (d0 + d1) / 2), (0.5, 2.55 - floor_y - 0.05, d1 - d0),
                             M["frame"]))
    if front_cap:
        top = h - 0.3 if decks == 1 else 2.25
        cutters.append(c.box((0, (1.05 + top) / 2, z1 - rake / 2), (w - 0.28, top - 1.05, rake + 0.8), M["frame"]))
        if decks == 2:
            cutters.append(c.box((0, 3.3, z1 - rake / 2), (w - 0.28, 1.1, rake + 0.8), M["frame"]))
    if rear_cap:
        cutters.append(c.box((0, h - 0.8, z0 + 0.05), (w - 0.5, 0.7, 0.5), M["frame"]))
    c.cut_many(shell, cutters)
    c.smooth(shell)
    # Glass panes in the holes: side bands, windscreen, rear window.
    for side in (-1, 1):
        for (sill, head) in bands:
            spans = [(win_z0, win_z1)]
            if side > 0 and sill < 2.3:
                spans = []
                edges = sorted(door_spans)
                cur = win_z0
                for (d0, d1) in edges:
                    if d0 > cur:
                        spans.append((cur, d0 - 0.05))
                    cur = max(cur, d1 + 0.05)
                if cur < win_z1:
                    spans.append((cur, win_z1))
            for (a, b) in spans:
                if b - a > 0.2:
                    c.box((side * (hw - 0.05), (sill + head) / 2, (a + b) / 2), (0.03, head - sill, b - a), M["glass"])
    if front_cap:
        top = h - 0.3 if decks == 1 else 2.25
        c.box((0, (1.05 + top) / 2, z1 - rake / 2 - 0.02), (w - 0.2, top - 1.05, 0.03), M["glass"])
        if decks == 2:
            c.box((0, 3.3, z1 - 0.05), (w - 0.2, 1.1, 0.03), M["glass"])
    if rear_cap:
        c.box((0, h - 0.8, z0 + 0.06), (w - 0.45, 0.7, 0.03), M["glass"])
    # Floor, ceiling lamps, seats, rails.
    c.box((0, floor_y + 0.1, (z0 + z1) / 2), (w - 0.12, 0.06, z1 - z0 - 0.2), M["floor"])
    c.box((0, h - 0.1, (z0 + z1) / 2), (0.3, 0.03, z1 - z0 - 1.5), M["inside"])
    deck_floors = [floor_y + 0.13] + ([2.45] if decks == 2 else [])
    if decks == 2:
        c.box((0, 2.42, (z0 + z1) / 2 - 0.6), (w - 0.12, 0.1, z1 - z0 - 2.6), M["floor"])
        c.box((0, 3.95 + 0.35, (z0 + z1) / 2), (0.3, 0.03, z1 - z0 - 1.5), M["inside"])
    if sh.get("coach"):
        deck_floors = [1.3]
        c.box((0, 1.27, (z0 + z1) / 2 - 0.5), (w - 0.12, 0.06, z1 - z0 - 2.5), M["floor"])
    row = 0.82 if sh.get("coach") else 0.95
    for fy in deck_floors:
        zz = z1 - (2.4 if fy < 1 else 1.2)
        while zz > z0 + 0.7:
            if not any(d0 - 0.3 < zz < d1 + 0.3 for (d0, d1) in door_spans):
                for side in (-1, 1):
                    sx = side * (hw - 0.55)
                    c.box((sx, fy + 0.45, zz), (0.85, 0.1, 0.45), M["seat"], bev=0.03, seg=1)
                    c.box((sx, fy + 0.8, zz - 0.22), (0.85, 0.65, 0.09), M["seat"], bev=0.03, seg=1)
                    c.box((sx, fy + 0.2, zz), (0.5, 0.4, 0.3), M["dark"])
            zz -= row
    # Stanchions by the doors.
    for (d0, d1) in door_spans:
        for zz in (d0 - 0.1, d1 + 0.1):
            c.cylinder((hw - 0.35, (floor_y + h) / 2, zz), 0.025, h - floor_y - 0.1, "y", M["yellow"], seg=6)
    return shell


def wheel(M, node, pivot, w):
    c.group(node, pivot)
    x, y, z = pivot
    side = 1 if x > 0 else -1
    t = c.cylinder((x, y, z), WHEEL_R, 0.3, "x", M["tyre"], seg=20, bev=0.05)
    c.smooth(t)
    c.cylinder((x + side * 0.14, y, z), 0.33, 0.04, "x", M["rim"], seg=16)
    c.cylinder((x + side * 0.165, y, z), 0.12, 0.04, "x", M["chrome"], seg=10)
    for k in range(6):
        a = k * math.pi / 3
        c.box((x + side * 0.165, y + math.sin(a) * 0.22, z + math.cos(a) * 0.22), (0.03, 0.06, 0.06), M["dark"])


def driver(M, z, fy):
    c.box((-0.75, fy + 0.45, z - 0.2), (0.5, 0.1, 0.5), M["seat"])
    c.box((-0.75, fy + 0.85, z - 0.45), (0.5, 0.75, 0.1), M["seat"])
    c.box((-0.75, fy + 0.95, z - 0.25), (0.38, 0.55, 0.24), M["shirt"], bev=0.05, seg=1)
    c.sphere((-0.75, fy + 1.36, z - 0.22), (0.11, 0.13, 0.12), M["skin"], seg=8, rings=5)
    c.box((-0.45, fy + 0.55, z + 0.55), (1.2, 0.5, 0.5), M["dark"], bev=0.04, seg=1)  # dashboard


def doors(M, sh, hw):
    for (node, dz) in sh["doors"]:
        c.group(node, (hw + 0.01, 1.45, dz))
        c.box((hw + 0.01, 0.8, dz), (0.06, 0.9, 1.18), M["paint"], bev=0.02, seg=1)
        c.box((hw + 0.01, 1.85, dz), (0.05, 1.3, 1.06), M["glass"])
        c.box((hw + 0.015, 1.45, dz), (0.06, 2.15, 0.05), M["frame"])
        c.box((hw + 0.01, 2.53, dz), (0.07, 0.08, 1.18), M["paint"])
        c.box((hw + 0.05, 1.3, dz - 0.35), (0.03, 0.5, 0.03), M["chrome"])
    c.group("body")


def build(kind):
    sh = SHAPES[kind]
    M = materials()
    c.group("body")
    w, h = sh["w"], sh["h"]
    hw = w / 2
    zf, zr = sh["front"], sh["rear"]
    if sh.get("coach"):
        sh["rake"] = 0.55
    joint = sh.get("joint")
    if joint is not None:
        body_section(M, "front", joint + 0.25, zf, h, w, sh, True, False, sh["doors"], sh["axles"], 1)
        body_section(M, "rear", zr, joint - 0.25, h, w, sh, False, True, sh["doors"], sh["axles"], 1)
        # Bellows: ribbed rubber between the sections.
        rib = c.box((0, (0.4 + h - 0.05) / 2, joint - 0.25), (w - 0.12, h - 0.45, 0.07), M["dark"], bev=0.03, seg=1)
        c.array(rib, 6, (0, 0, 0.1))
        c.box((0, (0.4 + h - 0.05) / 2, joint), (w - 0.3, h - 0.5, 0.5), M["frame"])
    else:
        body_section(M, "shell", zr, zf, h, w, sh, True, True, sh["doors"], sh["axles"], sh["decks"])
    fy = 1.3 if sh.get("coach") else 0.45
    driver(M, zf - 1.3, fy)
    c.group("steering_wheel", (-0.75, fy + 0.95, zf - 1.05))
    sw = c.cylinder((-0.75, fy + 0.95, zf - 1.05), 0.22, 0.04, "z", M["dark"], seg=12)
    c.group("body")
    # Bumpers, skirts, grille.
    c.box((0, 0.5, zf + 0.04), (w + 0.02, 0.32, 0.16), M["dark"], bev=0.05, seg=2)
    c.box((0, 0.5, zr - 0.04), (w + 0.02, 0.32, 0.16), M["dark"], bev=0.05, seg=2)
    c.box((0, 0.82, zf + 0.005), (1.2, 0.25, 0.04), M["grille"])
    for side in (-1, 1):
        sx = side * (hw - 0.35)
        c.box((sx, 0.85, zf + 0.01), (0.42, 0.18, 0.06), M["head"], bev=0.03, seg=1)
        c.box((side * (hw - 0.08), 0.85, zf + 0.01), (0.12, 0.16, 0.06), M["ind_l" if side < 0 else "ind_r"])
        c.box((side * (hw + 0.005), 0.95, zf - 1.2), (0.03, 0.08, 0.2), M["ind_l" if side < 0 else "ind_r"])
        c.box((side * (hw - 0.18), 1.1, zr - 0.01), (0.22, 0.5, 0.05), M["brake"], bev=0.02, seg=1)
        c.box((side * (hw - 0.18), 1.45, zr - 0.01), (0.22, 0.14, 0.05), M["ind_l" if side < 0 else "ind_r"])
        # Mirror on a stalk, ahead of the windscreen.
        top = min(h, 3.1) - 0.35
        stalk = c.box((side * (hw + 0.22), top, zf - 0.05), (0.45, 0.05, 0.05), M["dark"])
        c.box((side * (hw + 0.42), top - 0.3, zf + 0.02), (0.07, 0.5, 0.25), M["dark"], bev=0.03, seg=1)
        # Wiper on the windscreen.
        wy = 1.15
        c.box((side * 0.45, wy + 0.35, zf - 0.02 - sh.get("rake", 0.25) * 0.1), (0.03, 0.75, 0.02), M["dark"])
    # Destination signs: front (glowing LED band) and on the side by the front door.
    sign_y = h - 0.25 if sh["decks"] == 1 else 2.45
    if sh["decks"] == 2:
        sign_y = 2.45
    c.box((0, sign_y, zf - sh.get("rake", 0.25) * 0.6), (w - 0.5, 0.26, 0.05), M["sign"])
    c.box((hw + 0.0, h - 0.3 if sh["decks"] == 1 else 2.45, zf - 2.2), (0.03, 0.22, 1.0), M["sign"])
    # The rear sign shows the route number to the traffic behind: large enough to read.
    c.box((0, sign_y - 0.2, zr - 0.005), (1.2, 0.3, 0.04), M["sign"])
    # Roof: air-conditioning pod, and battery pods on the electric bus.
    if sh.get("electric"):
        for zz in (1.2, -1.2, -3.6):
            c.box((0, h + 0.18, zz), (1.9, 0.34, 2.1), M["paint"], bev=0.1, seg=2)
        c.box((0, h + 0.05, 3.5), (1.2, 0.12, 1.4), M["chrome"], bev=0.03, seg=1)
        c.box((-(hw + 0.005), 1.1, -4.5), (0.03, 0.35, 0.4), M["chrome"])  # charging flap
        c.box((-(hw + 0.01), 1.1, -4.5), (0.03, 0.12, 0.12), c.mat("glow_green", (0.2, 0.9, 0.4), emit=1.0))
    elif sh["decks"] == 1:
        ac_z = (zf + zr) / 2 if joint is None else joint + 2.5
        c.box((0, h + 0.17, ac_z), (1.7, 0.32, 3.0), M["paint"], bev=0.1, seg=2)
    if sh.get("coach"):
        # Luggage bays between the axles: panels with dark seams.
        for side in (-1, 1):
            for (a, b) in window_bays(sh["axles"][1][0] + 0.9, sh["axles"][0][0] - 0.9, 1.7):
                c.box((side * (hw + 0.005), 0.85, (a + b) / 2), (0.02, 0.8, 0.03), M["frame"])
                c.box((side * (hw + 0.005), 0.85, a + 0.02), (0.02, 0.8, 0.03), M["frame"])
                c.box((side * (hw + 0.012), 0.85, (a + b) / 2 + 0.4), (0.02, 0.05, 0.2), M["chrome"])
    # Wheels.
    names = [("wheel_fl", "wheel_fr"), ("wheel_rl", "wheel_rr"), ("wheel_ml", "wheel_mr")]
    for i, (az, _) in enumerate(sh["axles"]):
        l, r = names[i]
        wheel(M, l, (-(hw - 0.2), WHEEL_R, az), w)
        wheel(M, r, ((hw - 0.2), WHEEL_R, az), w)
    c.group("body")
    doors(M, sh, hw)


def main():
    out, kind, _ = c.args()
    c.reset()
    build(kind)
    c.finish(out)


main()
