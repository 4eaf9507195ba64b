"""The cargo flow's vehicles and loads: truck (tractor unit), trailer_box, trailer_tanker,
trailer_flat, and the loads for the flat trailer cargo_crates, cargo_logs, cargo_pipes,
cargo_container. "paint" / "slot0" take the scene's colour.

Truck: 2.5 × 3.6 × 7.0, wheelbase 4.2, track 2.0, wheels 0.52, origin midway between the axles.
Trailers: 2.5 wide, 12.5 long, origin in the middle, the kingpin end at +z.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as c  # noqa: E402


def mats():
    return dict(
        paint=c.mat("paint", (1, 1, 1), rough=0.35),
        s0=c.mat("slot0", (1, 1, 1), rough=0.7),
        dark=c.colour("dark", (0.13, 0.13, 0.14)),
        chrome=c.colour("chrome", (0.8, 0.81, 0.83), metal=0.8),
        tyre=c.colour("tyre", (0.07, 0.07, 0.075)),
        rim=c.colour("rim", (0.7, 0.71, 0.73), metal=0.6),
        glass=c.mat("glass", (0.12, 0.16, 0.2), alpha=0.8),
        head=c.mat("lamp_head", (1.0, 0.97, 0.86), emit=1.0),
        brake=c.mat("lamp_brake", (0.78, 0.05, 0.04), emit=1.0),
        ind_l=c.mat("ind_left", (1.0, 0.55, 0.05), emit=1.0),
        ind_r=c.mat("ind_right", (1.0, 0.55, 0.05), emit=1.0),
        wood=c.colour("wood", (0.55, 0.38, 0.22)),
        bark=c.colour("bark", (0.42, 0.3, 0.2)),
    )


def wheel(M, node, x, y, z, r, w, fixed=False):
    if not fixed:
        c.group(node, (x, y, z))
    side = 1 if x > 0 else -1
    t = c.cylinder((x, y, z), r, w, "x", M["tyre"], seg=16, bev=0.04)
    c.smooth(t)
    c.cylinder((x + side * w * 0.45, y, z), r * 0.58, 0.04, "x", M["rim"], seg=12)
    c.cylinder((x + side * (w * 0.5 + 0.02), y, z), r * 0.2, 0.04, "x", M["chrome"], seg=8)
    if not fixed:
        c.group("prop")


def truck(M):
    c.group("prop")
    c.box((0, 0.8, -0.6), (1.0, 0.3, 6.2), M["dark"])  # chassis rails
    c.cylinder((0, 1.02, -1.8), 0.55, 0.12, "y", M["dark"], seg=14)  # fifth wheel
    cab = c.prism([(1.1, 0.9), (3.45, 0.9), (3.5, 1.6), (3.4, 2.9), (3.1, 3.5), (1.1, 3.6)], -1.25, 1.25, M["paint"],
                  bev=0.08, seg=3)
    c.smooth(cab)
    c.box((0, 2.45, 3.38), (2.2, 0.9, 0.05), M["glass"])
    for s in (-1, 1):
        c.box((s * 1.26, 2.45, 2.7), (0.04, 0.75, 0.9), M["glass"])
        c.box((s * 1.55, 2.45, 3.0), (0.06, 0.5, 0.22), M["dark"])  # mirrors
        c.box((s * 1.4, 2.5, 3.1), (0.35, 0.04, 0.04), M["dark"])
        c.cylinder((s * 1.0, 1.0, 0.2), 0.3, 1.2, "z", M["chrome"], seg=12)  # tanks
        c.cylinder((s * 1.1, 3.2, 0.95), 0.08, 1.8, "y", M["chrome"], seg=8)  # stacks
        c.box((s * 0.9, 1.0, 3.47), (0.4, 0.18, 0.06), M["head"])
        c.box((s * 1.2, 1.25, 3.45), (0.1, 0.15, 0.06), M["ind_l" if s < 0 else "ind_r"])
        c.box((s * 0.75, 0.95, -3.7), (0.25, 0.15, 0.05), M["brake"])
        c.box((s * 1.0, 0.95, -3.7), (0.12, 0.15, 0.05), M["ind_l" if s < 0 else "ind_r"])
    c.box((0, 1.45, 3.46), (1.4, 0.75, 0.05), M["chrome"])  # grille
    c.box((0, 0.7, 3.5), (2.5, 0.35, 0.18), M["dark"], bev=0.04, seg=1)
    for node, x, z in (("wheel_fl", -1.0, 2.1), ("wheel_fr", 1.0, 2.1), ("wheel_rl", -1.0, -2.1), ("wheel_rr", 1.0, -2.1)):
        wheel(M, node, x, 0.52, z, 0.52, 0.4)


def trailer(M, kind):
    c.group("prop")
    l = 12.5
    c.box((0, 1.05, 0), (1.0, 0.25, l - 0.5), M["dark"])
    for z in (-4.2, -5.5):
        for s in (-1, 1):
            wheel(M, "", s * 1.05, 0.5, z, 0.5, 0.4, fixed=True)
    c.box((0, 0.6, 3.5), (1.6, 0.9, 0.15), M["dark"])  # landing legs
    for s in (-1, 1):
        c.box((s * 1.0, 1.0, -l / 2 - 0.02), (0.3, 0.15, 0.05), M["brake"])
    if kind == "trailer_box":
        c.box((0, 2.6, 0), (2.5, 2.8, l), M["paint"], bev=0.04, seg=1)
        rib = c.box((1.255, 2.6, -l / 2 + 0.5), (0.02, 2.7, 0.06), M["chrome"])
        c.array(rib, 12, (0, 0, 1.05))
        c.mirror_x(rib)
        c.box((0, 2.6, -l / 2 - 0.02), (0.04, 2.7, 0.04), M["dark"])
    elif kind == "trailer_tanker":
        t = c.cylinder((0, 2.45, 0), 1.2, l - 0.6, "z", M["paint"], seg=20)
        c.smooth(t)
        for e in (-1, 1):
            cap = c.sphere((0, 2.45, e * (l / 2 - 0.3)), (1.2, 1.2, 0.35), M["paint"], seg=20, rings=8)
        c.box((0, 3.7, 0), (0.5, 0.12, l - 2), M["chrome"])
        for z in (-3, 0, 3):
            c.cylinder((0, 3.7, z), 0.3, 0.15, "y", M["chrome"], seg=10)
    else:
        c.box((0, 1.3, 0), (2.5, 0.25, l), M["s0"], bev=0.03, seg=1)
        stake = c.box((1.2, 1.8, -l / 2 + 0.5), (0.08, 0.8, 0.08), M["dark"])
        c.array(stake, 6, (0, 0, 2.3))
        c.mirror_x(stake)


def cargo(M, kind):
    c.group("prop")
    if kind == "cargo_crates":
        crate = c.box((-0.58, 0.55, -4.2), (1.1, 1.1, 1.5), M["s0"], bev=0.03, seg=1)
        c.array(crate, 6, (0, 0, 1.7))
        c.mirror_x(crate)
        top = c.box((0, 1.35, -4.2), (1.1, 0.5, 1.5), M["s0"], bev=0.03, seg=1)
        c.array(top, 3, (0, 0, 3.4))
        strap = c.box((0, 0.56, -4.2), (2.34, 1.14, 0.08), M["dark"])
        c.array(strap, 6, (0, 0, 1.7))
    elif kind == "cargo_logs":
        for row in range(3):
            for i in range(4 - row):
                x = (i - (3 - row) / 2) * 0.6
                log = c.cylinder((x, 0.3 + row * 0.52, 0), 0.29, 10, "z", M["bark"], seg=10)
                c.smooth(log)
                for e in (-1, 1):
                    c.cylinder((x, 0.3 + row * 0.52, e * 5.0), 0.26, 0.02, "z", M["wood"], seg=10)
    elif kind == "cargo_pipes":
        for row in range(2):
            for i in range(5 - row):
                x = (i - (4 - row) / 2) * 0.44
                p = c.cylinder((x, 0.2 + row * 0.38, 0), 0.2, 10, "z", M["s0"], seg=12)
                c.smooth(p)
                for e in (-1, 1):
                    c.cylinder((x, 0.2 + row * 0.38, e * 5.0), 0.15, 0.03, "z", M["dark"], seg=10)
    else:
        c.box((0, 1.3, 0), (2.44, 2.6, 10), M["s0"], bev=0.03, seg=1)
        rib = c.box((1.225, 1.3, -4.7), (0.03, 2.5, 0.08), M["dark"])
        c.array(rib, 20, (0, 0, 0.5))
        c.mirror_x(rib)
        c.box((0, 1.3, -5.01), (2.3, 2.4, 0.03), M["dark"])


def main():
    out, kind, _ = c.args()
    c.reset()
    M = mats()
    if kind == "truck":
        truck(M)
    elif kind.startswith("trailer_"):
        trailer(M, kind)
    elif kind.startswith("cargo_"):
        cargo(M, kind)
    else:
        raise SystemExit("unknown " + kind)
    c.finish(out, ao_rays=12)


main()
