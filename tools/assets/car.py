"""Traffic and parked vehicles: car_hatchback, car_saloon, car_taxi, car_van, car_pickup,
truck_delivery. Origin on the road midway between the axles, facing +z; the body is "paint"
(the traffic colour), lamps light with the vehicle.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as c  # noqa: E402

# Side profiles (z, y), front to the right (+z), of the lower body and of the glasshouse.
KINDS = {
    "car_hatchback": dict(w=1.76, base=2.5, r=0.31, body=[(-1.95, 0.28), (1.95, 0.28), (2.05, 0.55), (1.95, 0.8), (0.9, 0.9),
                                                        (-1.9, 0.92), (-2.0, 0.6)],
                          cabin=[(-1.85, 0.9), (0.85, 0.9), (0.2, 1.42), (-1.5, 1.45), (-1.88, 1.1)]),
    "car_saloon": dict(w=1.8, base=2.8, r=0.32, body=[(-2.35, 0.28), (2.3, 0.28), (2.38, 0.55), (2.3, 0.78), (1.1, 0.88),
                                                     (-1.6, 0.92), (-2.35, 0.9), (-2.4, 0.6)],
                       cabin=[(-1.55, 0.9), (1.05, 0.9), (0.35, 1.44), (-1.0, 1.46), (-1.6, 0.95)]),
    "car_taxi": dict(w=1.8, base=2.8, r=0.32, body=[(-2.35, 0.28), (2.3, 0.28), (2.38, 0.55), (2.3, 0.78), (1.1, 0.88),
                                                   (-1.6, 0.92), (-2.35, 0.9), (-2.4, 0.6)],
                     cabin=[(-1.55, 0.9), (1.05, 0.9), (0.35, 1.44), (-1.0, 1.46), (-1.6, 0.95)], taxi=True),
    "car_van": dict(w=1.98, base=3.2, r=0.34, body=[(-2.5, 0.3), (2.45, 0.3), (2.5, 0.6), (2.35, 0.95), (1.6, 1.2),
                                                   (-2.5, 1.2)],
                    cabin=[(-2.45, 1.15), (1.55, 1.15), (0.9, 2.0), (0.6, 2.2), (-2.45, 2.2)], van=True),
    "car_pickup": dict(w=1.95, base=3.3, r=0.37, body=[(-2.65, 0.35), (2.6, 0.35), (2.66, 0.7), (2.5, 1.05), (1.2, 1.12),
                                                      (-2.65, 1.12)],
                       cabin=[(-0.75, 1.1), (1.15, 1.1), (0.5, 1.78), (-0.7, 1.8)], bed=True),
    "truck_delivery": dict(w=2.4, base=4.0, r=0.45, body=[(1.4, 0.45), (3.45, 0.45), (3.5, 1.0), (3.4, 1.5), (1.4, 1.5)],
                           cabin=[(1.45, 1.45), (3.35, 1.45), (3.1, 2.6), (1.45, 2.7)], box=True),
}


def mats():
    return dict(
        paint=c.mat("paint", (1, 1, 1), rough=0.3),
        glass=c.mat("glass", (0.1, 0.13, 0.17), alpha=0.85, rough=0.05),
        dark=c.colour("dark", (0.12, 0.12, 0.13)),
        trim=c.colour("plastic", (0.2, 0.2, 0.21)),
        chrome=c.colour("chrome", (0.78, 0.79, 0.8), metal=0.8),
        tyre=c.colour("tyre", (0.07, 0.07, 0.075)),
        rim=c.colour("rim", (0.7, 0.71, 0.73), metal=0.6),
        head=c.mat("lamp_head", (1.0, 0.97, 0.86), emit=1.0),
        brake=c.mat("lamp_brake", (0.78, 0.05, 0.04), emit=1.0),
        ind_l=c.mat("ind_left", (1.0, 0.55, 0.05), emit=1.0),
        ind_r=c.mat("ind_right", (1.0, 0.55, 0.05), emit=1.0),
        sign=c.mat("glow_taxi", (1.0, 0.85, 0.2), emit=1.0),
        seat=c.colour("upholstery", (0.18, 0.18, 0.2)),
        cargo=c.colour("box_white", (0.92, 0.92, 0.9)),
    )


def wheel(M, node, x, y, z, r, width):
    c.group(node, (x, y, z))
    side = 1 if x > 0 else -1
    t = c.cylinder((x, y, z), r, width, "x", M["tyre"], seg=16, bev=0.04)
    c.smooth(t)
    c.cylinder((x + side * width * 0.45, y, z), r * 0.62, 0.03, "x", M["rim"], seg=12)
    for k in range(5):
        a = k * 2 * math.pi / 5
        c.box((x + side * (width * 0.5 + 0.01), y + math.sin(a) * r * 0.35, z + math.cos(a) * r * 0.35),
              (0.02, r * 0.18, r * 0.18), M["dark"])
    c.group("body")


def build(kind):
    k = KINDS[kind]
    M = mats()
    w, hw = k["w"], k["w"] / 2
    c.group("body")
    body = c.prism(k["body"], -hw, hw, M["paint"], bev=0.07, seg=3)
    cabin = c.prism(k["cabin"], -hw + 0.1, hw - 0.1, M["glass"], bev=0.05, seg=2)
    c.smooth(body)
    # Roof slab and pillars over the glass, in paint.
    cab = k["cabin"]
    top_y = max(p[1] for p in cab)
    roof_pts = [p for p in cab if p[1] > top_y - 0.06]
    rz0, rz1 = min(p[0] for p in roof_pts), max(p[0] for p in roof_pts)
    c.box((0, top_y + 0.015, (rz0 + rz1) / 2), (w - 0.3, 0.05, rz1 - rz0 - 0.1), M["paint"], bev=0.02, seg=1)
    zs = [p[0] for p in cab]
    front_z = max(zs)
    for side in (-1, 1):
        # A pillar between front and rear side windows, and the rear one.
        mid = (min(zs) + front_z) / 2 - 0.1
        y0 = min(p[1] for p in cab)
        c.box((side * (hw - 0.09), (y0 + top_y) / 2, mid), (0.04, top_y - y0, 0.1), M["paint"])
        # Mirrors.
        c.box((side * (hw + 0.08), y0 + 0.12, front_z - 0.25), (0.18, 0.12, 0.1), M["paint"], bev=0.02, seg=1)
    fz = max(p[0] for p in k["body"])
    rzb = min(p[0] for p in k["body"])
    if k.get("box"):
        rzb = -3.5
        # Chassis and the box body behind the cab.
        c.box((0, 0.7, -1.0), (0.9, 0.25, 5.0), M["dark"])
        c.box((0, 2.0, -1.05), (w + 0.05, 2.4, 4.8), M["cargo"], bev=0.04, seg=1)
        c.box((0, 0.55, -3.45), (w, 0.2, 0.12), M["dark"])
        c.box((0, 2.0, -3.46), (0.03, 2.2, 0.02), M["dark"])
    # Bumpers, lamps.
    by = 0.45 if not k.get("box") else 0.6
    c.box((0, by, fz + 0.03), (w - 0.05, 0.2, 0.12), M["trim"], bev=0.04, seg=2)
    c.box((0, by, rzb - 0.03), (w - 0.05, 0.2, 0.12), M["trim"], bev=0.04, seg=2)
    c.box((0, by + 0.22, fz + 0.01), (0.6, 0.14, 0.04), M["dark"])  # grille
    for side in (-1, 1):
        c.box((side * (hw - 0.3), by + 0.25, fz - 0.02), (0.34, 0.12, 0.08), M["head"], bev=0.02, seg=1)
        c.box((side * (hw - 0.08), by + 0.25, fz - 0.03), (0.1, 0.1, 0.08), M["ind_l" if side < 0 else "ind_r"])
        ty = by + 0.35 if not k.get("box") else 0.9
        c.box((side * (hw - 0.2), ty, rzb + 0.01), (0.3, 0.14, 0.06), M["brake"], bev=0.02, seg=1)
        c.box((side * (hw - 0.06), ty, rzb + 0.02), (0.06, 0.14, 0.06), M["ind_l" if side < 0 else "ind_r"])
    if k.get("taxi"):
        c.box((0, top_y + 0.14, -0.3), (0.7, 0.18, 0.28), M["sign"], bev=0.03, seg=1)
    if k.get("bed"):
        # The open load bed: floor and sides.
        c.box((0, 1.1, -1.7), (w - 0.1, 0.06, 1.8), M["dark"])
    # Seats seen through the glass.
    y0 = min(p[1] for p in cab)
    c.box((-0.4, y0 + 0.2, front_z - 0.95), (0.5, 0.5, 0.12), M["seat"])
    c.box((0.4, y0 + 0.2, front_z - 0.95), (0.5, 0.5, 0.12), M["seat"])
    # Wheels, the front ones steering.
    r, base = k["r"], k["base"]
    zf = base / 2 if not k.get("box") else 2.6
    zr = -base / 2 if not k.get("box") else -1.4
    x = hw - 0.14
    wheel(M, "wheel_fl", -x, r, zf, r, 0.22 if r < 0.4 else 0.3)
    wheel(M, "wheel_fr", x, r, zf, r, 0.22 if r < 0.4 else 0.3)
    wheel(M, "wheel_rl", -x, r, zr, r, 0.22 if r < 0.4 else 0.3)
    wheel(M, "wheel_rr", x, r, zr, r, 0.22 if r < 0.4 else 0.3)
    # Wheel arches: the body is cut around each wheel.
    cutters = [c.cylinder((0, r, z), r + 0.06, w + 0.4, "x", M["dark"], seg=14) for z in (zf, zr)]
    c.cut_many(body, cutters)


def main():
    out, kind, _ = c.args()
    c.reset()
    build(kind)
    c.finish(out)


main()
