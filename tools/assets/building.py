"""City buildings, placed by name on a plot (front towards +z, the street): building_shop_1,
building_shop_2, building_flats_1, building_flats_2, building_office_1, building_office_2,
building_house_1, building_depot, and building_shopfront (a ground floor of shops for the
street face of any block).

Walls are "facade": the scene's building colour with the window texture (metric coordinates, a
window bay every 3.5 m). Shop windows, signs and door lamps are "lamp_inside": lit at night.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as c  # noqa: E402


def M():
    return dict(
        facade=c.mat("facade", (1, 1, 1), rough=0.9),
        roof=c.colour("roof", (0.42, 0.42, 0.44)),
        trim=c.colour("trim", (0.85, 0.85, 0.82)),
        dark=c.colour("dark", (0.14, 0.14, 0.15)),
        shopglass=c.mat("lamp_inside", (0.85, 0.8, 0.62), emit=1.0),
        tile=c.colour("tiles", (0.32, 0.2, 0.17)),
        metal=c.colour("metal", (0.6, 0.62, 0.65), metal=0.5),
        glass=c.colour("curtain", (0.3, 0.42, 0.52), metal=0.3, rough=0.2),
        wood=c.colour("wood", (0.45, 0.3, 0.18)),
    )


def block(w, d, h, m, y0=0.0, cx=0.0, cz=0.0):
    return c.box((cx, y0 + h / 2, cz), (w, h, d), m["facade"])


def parapet(w, d, h, m, cx=0.0, cz=0.0):
    c.box((cx, h + 0.3, cz + d / 2 - 0.15), (w + 0.1, 0.6, 0.3), m["trim"])
    c.box((cx, h + 0.3, cz - d / 2 + 0.15), (w + 0.1, 0.6, 0.3), m["trim"])
    c.box((cx + w / 2 - 0.15, h + 0.3, cz), (0.3, 0.6, d), m["trim"])
    c.box((cx - w / 2 + 0.15, h + 0.3, cz), (0.3, 0.6, d), m["trim"])
    c.box((cx, h + 0.02, cz), (w - 0.4, 0.04, d - 0.4), m["roof"])


def roof_kit(w, d, h, m, seed=0):
    c.box((w * 0.2, h + 0.7, -d * 0.15), (2.4, 1.4, 1.8), m["metal"], bev=0.05, seg=1)
    c.box((-w * 0.25, h + 1.2, d * 0.1), (2.0, 2.4, 2.0), m["trim"])
    c.cylinder((w * 0.3, h + 0.9, d * 0.25), 0.5, 1.8, "y", m["metal"], seg=10)


def shopfront(w, z, m, sign_colour, awning_colour, ground=4.5):
    # Glass, pillars, the sign band above and an awning.
    c.box((0, 1.95, z + 0.02), (w - 1.2, 3.1, 0.1), m["shopglass"])
    for x in (-w / 2 + 0.3, w / 2 - 0.3):
        c.box((x, ground / 2, z + 0.1), (0.6, ground, 0.3), m["trim"])
    c.box((0, 0.2, z + 0.1), (w, 0.4, 0.3), m["dark"])
    c.box((0, 3.85, z + 0.15), (w - 0.4, 0.8, 0.25), c.mat("lamp_inside_sign", sign_colour, emit=1.0), bev=0.05, seg=1)
    aw = c.prism([(z, 3.3), (z + 1.5, 2.9), (z + 1.5, 2.75), (z, 3.1)], -w / 2 + 0.8, w / 2 - 0.8,
                 c.colour("awning", awning_colour), bev=0.02, seg=1)
    c.box((w * 0.3, 1.2, z + 0.06), (1.1, 2.4, 0.1), m["dark"])  # door


def build(kind):
    m = M()
    c.group("building")
    if kind in ("building_shop_1", "building_shop_2"):
        one = kind.endswith("1")
        w, d = (12, 10) if one else (10, 9)
        floors = 2 if one else 1
        h = 4.5 + floors * 3.5
        block(w, d, h, m)
        c.box((0, 2.25, 0), (w + 0.05, 4.5, d + 0.05), m["trim"])  # ground floor band
        parapet(w, d, h, m)
        roof_kit(w, d, h, m)
        shopfront(w, d / 2, m, (0.9, 0.2, 0.15) if one else (0.15, 0.6, 0.9),
                  (0.8, 0.15, 0.12) if one else (0.1, 0.45, 0.3))
        # Cornice between shop and flats.
        c.box((0, 4.55, 0), (w + 0.4, 0.25, d + 0.4), m["trim"], bev=0.05, seg=1)
    elif kind == "building_shopfront":
        # A shop's ground floor to put on the street face of any block: 12 m of glass, sign and
        # awning, its back on z = 0.
        w = 12
        c.box((0, 2.25, -0.15), (w, 4.5, 0.3), m["trim"])
        shopfront(w, 0, m, (0.95, 0.3, 0.12), (0.15, 0.35, 0.6))
    elif kind == "building_flats_1":
        w, d, h = 16, 12, 6 * 3.5
        block(w, d, h, m)
        parapet(w, d, h, m)
        roof_kit(w, d, h, m)
        # Balconies on the street side, arrayed over floors and bays.
        slab = c.box((-w / 2 + 2.75, 3.5 + 0.1, d / 2 + 0.6), (2.5, 0.2, 1.2), m["trim"])
        c.array(slab, 5, (0, 3.5, 0))
        c.array(slab, 4, (3.5, 0, 0))
        rail = c.box((-w / 2 + 2.75, 3.5 + 0.65, d / 2 + 1.18), (2.5, 0.9, 0.05), m["metal"])
        c.array(rail, 5, (0, 3.5, 0))
        c.array(rail, 4, (3.5, 0, 0))
        c.box((0, 1.3, d / 2 + 0.05), (2.0, 2.6, 0.1), m["dark"])
        c.box((0, 2.8, d / 2 + 0.8), (3.0, 0.15, 1.6), m["trim"])
        c.box((0, 2.5, d / 2 + 0.12), (0.5, 0.2, 0.1), c.mat("lamp_inside", (1, 0.9, 0.7), emit=1.0))
    elif kind == "building_flats_2":
        w, d, h = 14, 14, 9 * 3.5
        block(w, d, h, m)
        parapet(w, d, h, m)
        # A stair core up the front, glazed, and a base of darker stone.
        c.box((0, h / 2 + 0.5, d / 2 + 0.4), (2.6, h + 1, 0.8), m["glass"])
        c.box((0, 1.5, 0), (w + 0.1, 3.0, d + 0.1), m["tile"])
        c.box((0, 1.2, d / 2 + 0.85), (1.8, 2.4, 0.1), m["dark"])
        roof_kit(w, d, h, m)
    elif kind == "building_office_1":
        w, d, h = 18, 18, 12 * 3.5
        block(w, d, h, m)
        # Vertical fins over the curtain wall, on all four sides (mirrored).
        fin = c.box((-w / 2 + 1.75, h / 2, d / 2 + 0.2), (0.25, h, 0.4), m["metal"])
        c.array(fin, 5, (3.5, 0, 0))
        c.mirror_x(fin)
        fin2 = c.box((-w / 2 + 1.75, h / 2, -d / 2 - 0.2), (0.25, h, 0.4), m["metal"])
        c.array(fin2, 5, (3.5, 0, 0))
        c.mirror_x(fin2)
        c.box((0, h + 1.5, 0), (w - 4, 3, d - 4), m["metal"])
        c.box((0, 2.5, d / 2 + 2.5), (8, 0.3, 5), m["trim"])  # entrance canopy
        c.box((0, 1.5, d / 2 + 0.05), (6, 3, 0.1), m["shopglass"])
    elif kind == "building_office_2":
        w, d = 20, 16
        block(w, d, 5 * 3.5, m)
        block(w - 6, d - 4, 3 * 3.5, m, y0=5 * 3.5)
        parapet(w - 6, d - 4, 8 * 3.5, m)
        c.box((0, 5 * 3.5 + 0.1, 0), (w, 0.2, d), m["trim"])
        roof_kit(w - 6, d - 4, 8 * 3.5, m)
        c.box((0, 1.6, d / 2 + 0.05), (8, 3.2, 0.1), m["shopglass"])
        c.box((0, 3.6, d / 2 + 0.6), (9, 0.25, 1.2), m["trim"])
    elif kind == "building_house_1":
        w, d, h = 8, 9, 6
        block(w, d, h, m)
        # Pitched tiled roof with overhang and a chimney.
        c.prism([(-d / 2 - 0.4, h - 0.1), (d / 2 + 0.4, h - 0.1), (0, h + 2.8)], -w / 2 - 0.4, w / 2 + 0.4,
                m["tile"], bev=0.03, seg=1)
        c.box((w * 0.25, h + 2.4, -1.5), (0.7, 2.4, 0.7), m["tile"])
        c.box((-1.5, 1.1, d / 2 + 0.05), (1.0, 2.2, 0.1), m["wood"])
        c.box((-1.5, 2.4, d / 2 + 0.35), (1.6, 0.1, 0.7), m["trim"])
        c.box((-1.5, 2.25, d / 2 + 0.1), (0.2, 0.2, 0.1), c.mat("lamp_inside", (1, 0.9, 0.7), emit=1.0))
        c.box((0, 0.15, 0), (w + 0.1, 0.3, d + 0.1), m["dark"])
    elif kind == "building_depot":
        w, d, h = 30, 22, 8
        block(w, d, h, m)
        # Saw-tooth roof lights along the hall, arrayed.
        tooth = c.prism([(-d / 2, h), (-d / 2 + 4.4, h), (-d / 2 + 4.4, h + 2.2)], -w / 2, w / 2, m["roof"])
        c.array(tooth, 5, (0, 0, 4.4))
        # Three bus doors on the front, each a dark opening with a shutter and a lamp.
        for x in (-9, 0, 9):
            c.box((x, 2.4, d / 2 + 0.03), (4.2, 4.8, 0.1), m["metal"])
            c.box((x, 5.0, d / 2 + 0.2), (0.5, 0.2, 0.3), c.mat("lamp_inside", (1, 0.9, 0.7), emit=1.0))
        c.box((0, 6.6, d / 2 + 0.12), (12, 1.1, 0.2), c.mat("lamp_inside_sign", (0.2, 0.55, 0.95), emit=1.0))
        c.box((0, 0.3, d / 2 + 3), (w, 0.05, 6), m["dark"])  # apron
    c.group("building")


def main():
    out, kind, _ = c.args()
    c.reset()
    build(kind)
    c.finish(out, ao_rays=12)


main()
