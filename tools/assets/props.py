"""Street furniture and the level's set pieces, placed by name: bus_stop (shelter, stop sign,
timetable), streetlight, traffic_light, sign_speed, sign_bus, bench, bin, fence, railing, tree,
pine, tree_birch, checkpost (booth), checkpost_gate (post and "barrier_arm"), tunnel (portals
and lining), horizon (a ring of far skyline and hills closing the view).

"slot0…" / "slot1…" materials take the scene's first / second material colour.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as c  # noqa: E402


def mats():
    return dict(
        s0=c.mat("slot0", (1, 1, 1), rough=0.6),
        s1=c.mat("slot1", (1, 1, 1), rough=0.8),
        dark=c.colour("dark", (0.15, 0.15, 0.16)),
        metal=c.colour("metal", (0.55, 0.57, 0.6), metal=0.5),
        glass=c.mat("glass", (0.55, 0.7, 0.75), alpha=0.35),
        wood=c.colour("wood", (0.5, 0.34, 0.2)),
        white=c.colour("white", (0.95, 0.95, 0.95)),
        red=c.colour("red", (0.8, 0.1, 0.1)),
        concrete=c.colour("concrete", (0.62, 0.62, 0.6)),
        bark=c.colour("bark", (0.4, 0.28, 0.18)),
    )


def bus_stop(M):
    # Frame (slot 0) 3.5 × 2.75 × 1.55: back wall at −z, open to the kerb at +z, sign post at +x.
    for x in (-1.45, 1.45):
        for z in (-0.6, 0.35):
            c.box((x, 1.25, z), (0.08, 2.5, 0.08), M["s0"])
    c.prism([(-0.75, 2.5), (0.6, 2.6), (0.6, 2.7), (-0.75, 2.62)], -1.6, 1.6, M["s0"], bev=0.02, seg=1)
    c.box((0, 1.4, -0.62), (2.84, 2.0, 0.03), M["glass"])
    c.box((1.45, 1.4, -0.12), (0.03, 2.0, 0.9), M["glass"])
    # Advert panel lit at night, bench, timetable.
    c.box((-1.45, 1.35, -0.12), (0.12, 1.8, 0.9), c.mat("lamp_inside", (0.9, 0.85, 0.7), emit=1.0))
    c.box((0, 0.48, -0.4), (2.4, 0.06, 0.4), M["wood"], bev=0.02, seg=1)
    c.box((0, 0.75, -0.58), (2.4, 0.35, 0.04), M["wood"])
    for x in (-1.0, 1.0):
        c.box((x, 0.24, -0.4), (0.06, 0.48, 0.3), M["dark"])
    c.box((0.9, 1.5, -0.6), (0.5, 0.7, 0.04), M["white"])  # timetable
    for i in range(5):
        c.box((0.9, 1.7 - i * 0.1, -0.57), (0.4, 0.03, 0.01), M["dark"])
    # The stop sign on its post: a green disc with a white bus bar.
    c.cylinder((1.9, 1.3, 0.5), 0.04, 2.6, "y", M["metal"], seg=8)
    c.cylinder((1.9, 2.45, 0.5), 0.3, 0.04, "x", c.mat("glow_stop", (0.1, 0.5, 0.22), emit=0.4), seg=16)
    c.box((1.93, 2.45, 0.5), (0.02, 0.12, 0.34), M["white"])
    c.box((1.93, 1.9, 0.5), (0.02, 0.4, 0.3), M["white"])  # route plate


def streetlight(M):
    # Pole 7 m with its arm and head reaching to (−1.2, 6.8, −1.2), as the scenes light it.
    pole = c.cylinder((0, 3.5, 0), 0.12, 7.0, "y", M["s0"], seg=10, r2=0.08)
    c.smooth(pole)
    c.cylinder((0, 0.35, 0), 0.2, 0.7, "y", M["s0"], seg=10)
    arm = c.cylinder((0, 0, 0), 0.05, 1.75, "z", M["s0"], seg=6)
    arm.rotation_euler = (0, 0, math.radians(-45))
    arm.location = c.V(-0.6, 6.95, -0.6)
    head = c.box((0, 0, 0), (0.45, 0.14, 0.75), M["s0"], bev=0.04, seg=1)
    head.rotation_euler = (0, 0, math.radians(-45))
    head.location = c.V(-1.2, 6.88, -1.2)
    lamp = c.box((0, 0, 0), (0.35, 0.05, 0.6), c.mat("lamp_head", (1.0, 0.8, 0.5), emit=1.0))
    lamp.rotation_euler = (0, 0, math.radians(-45))
    lamp.location = c.V(-1.2, 6.79, -1.2)


def traffic_light(M):
    c.cylinder((0, 1.6, 0), 0.07, 3.2, "y", M["dark"], seg=8)
    c.box((0, 2.9, 0.12), (0.34, 0.95, 0.25), M["dark"], bev=0.04, seg=1)
    for i, (name, col, emit) in enumerate((("glow_red", (1, 0.12, 0.08), 1.0), ("amber", (0.35, 0.25, 0.05), 0),
                                           ("green", (0.05, 0.25, 0.1), 0))):
        m = c.mat(name, col, emit=emit) if emit else c.colour(name, col)
        c.cylinder((0, 3.2 - i * 0.3, 0.25), 0.1, 0.03, "z", m, seg=12)
        c.box((0, 3.3 - i * 0.3, 0.3), (0.26, 0.03, 0.12), M["dark"])
    c.box((0, 1.2, 0.09), (0.2, 0.25, 0.12), M["dark"])  # push button


def sign(M, kind):
    c.cylinder((0, 1.25, 0), 0.035, 2.5, "y", M["metal"], seg=8)
    if kind == "sign_speed":
        c.cylinder((0, 2.3, 0.03), 0.32, 0.03, "z", M["red"], seg=20)
        c.cylinder((0, 2.3, 0.05), 0.25, 0.01, "z", M["white"], seg=20)
        for x in (-0.08, 0.08):
            c.box((x, 2.3, 0.06), (0.07, 0.2, 0.01), M["dark"])
    else:
        c.box((0, 2.2, 0.03), (0.55, 0.55, 0.03), c.colour("blue", (0.1, 0.3, 0.75)), bev=0.02, seg=1)
        c.box((0, 2.2, 0.05), (0.36, 0.2, 0.01), M["white"])


def bench(M):
    for z in (0.0, 0.14, 0.28):
        c.box((0, 0.45, z - 0.1), (1.8, 0.04, 0.1), M["wood"], bev=0.01, seg=1)
    for y in (0.65, 0.8):
        c.box((0, y, -0.25), (1.8, 0.1, 0.04), M["wood"], bev=0.01, seg=1)
    for x in (-0.75, 0.75):
        c.box((x, 0.22, 0), (0.06, 0.44, 0.5), M["dark"])
        c.box((x, 0.6, -0.25), (0.06, 0.5, 0.05), M["dark"])


def bin_(M):
    b = c.cylinder((0, 0.45, 0), 0.25, 0.9, "y", c.colour("green_bin", (0.15, 0.35, 0.2)), seg=14, r2=0.28)
    c.smooth(b)
    c.cylinder((0, 0.92, 0), 0.3, 0.05, "y", M["dark"], seg=14)


def fence(M):
    # Panel 3.0 × 1.2 × 0.1 (slot 0): posts and pickets, the pickets an array.
    for x in (-1.45, 1.45):
        c.box((x, 0.6, 0), (0.1, 1.2, 0.1), M["s0"], bev=0.015, seg=1)
    for y in (0.35, 0.9):
        c.box((0, y, -0.04), (2.9, 0.08, 0.03), M["s0"])
    picket = c.prism([(-0.04, 0.1), (0.04, 0.1), (0.04, 1.05), (0, 1.12), (-0.04, 1.05)], -1.3, -1.22, M["s0"])
    picket.rotation_euler = (0, 0, 0)
    c.array(picket, 14, (0.2, 0, 0))


def railing(M):
    for x in (-1.45, 0, 1.45):
        c.cylinder((x, 0.55, 0), 0.03, 1.1, "y", M["metal"], seg=8)
    for y in (0.5, 1.05):
        c.cylinder((0, y, 0), 0.025, 3.0, "x", M["metal"], seg=8)


def tree(M, kind):
    leaves = c.mat("slot0_leaves", (1, 1, 1), rough=0.9)
    trunk = c.mat("slot1_trunk", (1, 1, 1), rough=0.9)
    if kind == "pine":
        t = c.cylinder((0, 1.0, 0), 0.16, 2.0, "y", trunk, seg=7)
        for i, (y, r, hh) in enumerate(((1.2, 1.5, 3.4), (3.0, 1.15, 3.0), (4.8, 0.8, 3.2))):
            cone = c.cylinder((0, y + hh / 2, 0), r, hh, "y", leaves, seg=10, r2=0.02)
            c.smooth(cone)
        return
    if kind == "tree_birch":
        t = c.cylinder((0, 2.4, 0), 0.12, 4.8, "y", c.colour("birch", (0.9, 0.88, 0.84)), seg=8, r2=0.08)
        for (x, y, z, r) in ((0, 5.2, 0, 1.1), (0.5, 4.2, 0.3, 0.8), (-0.5, 4.4, -0.3, 0.85), (0, 6.0, 0, 0.7)):
            s = c.sphere((x, y, z), (r * 0.9, r * 1.3, r * 0.9), leaves, seg=9, rings=6)
        return
    t = c.cylinder((0, 1.6, 0), 0.18, 3.2, "y", trunk, seg=8, r2=0.12)
    c.smooth(t)
    for (x, y, z, r) in ((0, 4.3, 0, 1.5), (0.6, 5.2, -0.3, 1.0), (-0.6, 4.9, 0.4, 1.05), (0.2, 3.7, 0.6, 0.9)):
        s = c.sphere((x, y, z), (r, r * 0.95, r), leaves, seg=9, rings=6)
        c.smooth(s)


def checkpost(M):
    # Booth 2.4 × 3.1 × 2.4: walls slot 0, a hipped roof, windows all round, a beacon.
    c.box((0, 1.2, 0), (2.2, 2.4, 2.2), M["s0"], bev=0.03, seg=1)
    c.prism([(-1.25, 2.4), (1.25, 2.4), (0.4, 2.95), (-0.4, 2.95)], -1.25, 1.25, c.colour("roof_red", (0.6, 0.15, 0.12)),
            bev=0.02, seg=1)
    for sx in (-1, 1):
        c.box((sx * 1.11, 1.55, 0), (0.03, 0.8, 1.4), c.colour("window", (0.15, 0.2, 0.26)))
    c.box((0, 1.55, 1.11), (1.4, 0.8, 0.03), c.colour("window", (0.15, 0.2, 0.26)))
    c.box((0, 1.0, -1.11), (0.8, 2.0, 0.03), M["wood"])
    c.box((0, 0.05, 0), (2.5, 0.1, 2.5), M["concrete"])
    c.cylinder((0, 3.05, 0), 0.12, 0.2, "y", c.mat("glow_beacon", (1, 0.35, 0.1), emit=1.0), seg=10)


def checkpost_gate(M):
    c.box((0, 0.55, 0), (0.4, 1.1, 0.4), M["dark"], bev=0.03, seg=1)
    c.box((0, 0.02, 0), (0.7, 0.04, 0.7), M["concrete"])
    c.group("barrier_arm", (0, 1.0, 0))
    c.box((-0.35, 1.0, 0), (0.3, 0.35, 0.3), M["red"])  # counterweight
    for i in range(7):
        c.box((0.25 + i + 0.5, 1.0, 0), (1.0, 0.14, 0.1), M["red"] if i % 2 else M["white"], bev=0.01, seg=1)
    c.box((7.2, 1.0, 0), (0.1, 0.2, 0.14), c.mat("glow_tip", (1, 0.2, 0.1), emit=1.0))
    c.group("prop")


def tunnel(M):
    # 12 m between the walls, 40 m long, 14 × 8.5 outside; the lining is "facade" (concrete).
    lining = c.mat("facade", (1, 1, 1), rough=0.9)
    r, wall_h, l, rise = 6.0, 4.5, 40.0, 3.0
    prof_in, prof_out = [], []
    seg = 10
    for i in range(seg + 1):
        a = math.pi * i / seg
        prof_in.append((-math.cos(a) * r, wall_h + math.sin(a) * rise))
        prof_out.append((-math.cos(a) * (r + 1), wall_h + math.sin(a) * (rise + 1)))
    # The tube: a closed cross-section (inside arch, walls, outside arch) extruded along z.
    pts = [(-r - 1, 0), (-r, 0)] + prof_in + [(r, 0), (r + 1, 0)] + list(reversed(prof_out))
    # prism() extrudes along x; build along z by turning the profile (x, y) -> (z, y) then rotating.
    tube = c.prism([(x, y) for (x, y) in pts], -l / 2, l / 2, lining)
    tube.rotation_euler = (0, 0, math.radians(90))
    # Portal faces: a heavier frame at both ends.
    for e in (-1, 1):
        z = e * (l / 2 + 0.3)
        c.box((0, wall_h + rise + 1.4, z), (r * 2 + 3, 1.2, 0.6), M["concrete"], bev=0.05, seg=1)
        for sx in (-1, 1):
            c.box((sx * (r + 1.0), (wall_h + rise + 2) / 2, z), (1.5, wall_h + rise + 2, 0.6), M["concrete"], bev=0.05,
                  seg=1)
    # Lamps along the crown.
    lamp = c.box((0, wall_h + rise - 0.1, -l / 2 + 2), (0.5, 0.08, 1.2), c.mat("glow_tunnel", (1, 0.85, 0.5), emit=1.0))
    c.array(lamp, 10, (0, 0, 4))


def horizon(M):
    # A ring of far towers and hills 600 m out, about 40–90 m high: what closes every view.
    far = c.mat("facade", (1, 1, 1))  # the haze colour and the window texture come from the game
    hill = c.colour("hill", (0.35, 0.45, 0.35))
    n = 72
    for i in range(n):
        a = 2 * math.pi * i / n
        r = 600 + 30 * math.sin(i * 1.7)
        h = 25 + 45 * abs(math.sin(i * 2.3)) + 20 * abs(math.sin(i * 0.7))
        w = 2 * math.pi * r / n * 0.8
        o = c.box((0, 0, 0), (w, h, 12), far)
        o.location = c.V(math.sin(a) * r, h / 2, math.cos(a) * r)
        o.rotation_euler = (0, 0, -a)
    for i in range(36):
        a = 2 * math.pi * (i + 0.5) / 36
        r = 680
        h = 35 + 15 * math.sin(i * 1.3)
        s = c.cylinder((0, 0, 0), 75, h, "y", hill, seg=9, r2=18)
        s.location = c.V(math.sin(a) * r, h / 2, math.cos(a) * r)
        s.rotation_euler = (0, 0, -a)


def build(kind):
    M = mats()
    c.group("prop")
    if kind == "bus_stop":
        bus_stop(M)
    elif kind == "streetlight":
        streetlight(M)
    elif kind == "traffic_light":
        traffic_light(M)
    elif kind in ("sign_speed", "sign_bus"):
        sign(M, kind)
    elif kind == "bench":
        bench(M)
    elif kind == "bin":
        bin_(M)
    elif kind == "fence":
        fence(M)
    elif kind == "railing":
        railing(M)
    elif kind in ("tree", "pine", "tree_birch"):
        tree(M, kind)
    elif kind == "checkpost":
        checkpost(M)
    elif kind == "checkpost_gate":
        checkpost_gate(M)
    elif kind == "tunnel":
        tunnel(M)
    elif kind == "horizon":
        horizon(M)
    else:
        raise SystemExit("unknown prop " + kind)


def main():
    out, kind, _ = c.args()
    c.reset()
    build(kind)
    c.finish(out, ao_rays=8 if kind == "horizon" else 12, ao=kind != "horizon")


main()
