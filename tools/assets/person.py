"""People: passenger_1 .. passenger_6 (six looks) and guard. About 1.75 m tall, facing +z.

Each limb is a node the game swings about its origin (leg_l / leg_r at the hips, arm_l / arm_r at
the shoulders) for walking, standing and waving. "shirt" takes the scene's first material,
"trousers" the second; hair, skin and shoes keep their own colours.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as c  # noqa: E402

LOOKS = {
    # hair colour, hair style, extras
    "passenger_1": dict(hair=(0.18, 0.12, 0.07), style="short", skin=(0.87, 0.68, 0.55)),
    "passenger_2": dict(hair=(0.45, 0.28, 0.12), style="long", skin=(0.93, 0.76, 0.64), skirt=True,
                        bag=True),
    "passenger_3": dict(hair=(0.75, 0.75, 0.74), style="hat", skin=(0.84, 0.66, 0.54), coat=True,
                        height=0.96),
    "passenger_4": dict(hair=(0.08, 0.06, 0.05), style="short", skin=(0.55, 0.38, 0.27),
                        backpack=True),
    "passenger_5": dict(hair=(0.1, 0.08, 0.06), style="short", skin=(0.76, 0.57, 0.42), tie=True,
                        jacket=True),
    "passenger_6": dict(hair=(0.85, 0.65, 0.3), style="tail", skin=(0.95, 0.8, 0.7), height=0.9),
    "guard": dict(hair=(0.1, 0.08, 0.06), style="cap", skin=(0.8, 0.6, 0.47), guard=True, jacket=True),
}


def build(kind):
    L = LOOKS[kind]
    k = L.get("height", 1.0)
    c.group("torso")
    shirt = c.mat("shirt", (1, 1, 1), rough=0.9)
    trousers = c.mat("trousers", (1, 1, 1), rough=0.9)
    skin = c.colour("skin", L["skin"], rough=0.7)
    hair = c.colour("hair", L["hair"], rough=0.8)
    shoes = c.colour("shoes", (0.1, 0.09, 0.09))
    dark = c.colour("dark", (0.12, 0.13, 0.2))
    hip_y, shoulder_y = 0.9 * k, 1.42 * k
    # Legs from the hips, shoes forward.
    for side, node in ((-1, "leg_l"), (1, "leg_r")):
        hx = side * 0.1 * k
        c.group(node, (hx, hip_y, 0))
        leg = c.cylinder((hx, hip_y - 0.42 * k, 0), 0.075 * k, 0.84 * k, "y", trousers, seg=8, r2=0.09 * k)
        c.smooth(leg)
        c.box((hx, 0.05 * k, 0.04 * k), (0.12 * k, 0.1 * k, 0.27 * k), shoes, bev=0.03 * k, seg=1)
    c.group("torso")
    # Torso and hips.
    if L.get("skirt"):
        sk = c.cylinder((0, hip_y - 0.12 * k, 0), 0.25 * k, 0.42 * k, "y", trousers, seg=12, r2=0.17 * k)
    else:
        c.box((0, hip_y + 0.02 * k, 0), (0.36 * k, 0.16 * k, 0.22 * k), trousers, bev=0.04 * k, seg=1)
    torso = c.prism([(-0.11 * k, hip_y + 0.04 * k), (0.11 * k, hip_y + 0.04 * k), (0.12 * k, shoulder_y),
                     (0.05 * k, shoulder_y + 0.06 * k), (-0.09 * k, shoulder_y + 0.06 * k), (-0.12 * k, shoulder_y)],
                    -0.2 * k, 0.2 * k, shirt, bev=0.05 * k, seg=2)
    c.smooth(torso)
    if L.get("coat"):
        coat = c.cylinder((0, hip_y - 0.05 * k, 0), 0.23 * k, 0.5 * k, "y", shirt, seg=12, r2=0.2 * k)
        c.smooth(coat)
    if L.get("jacket"):
        c.box((0, shoulder_y - 0.25 * k, 0.115 * k), (0.1 * k, 0.42 * k, 0.02 * k),
              dark if L.get("tie") else shirt)
    if L.get("tie"):
        c.box((0, shoulder_y - 0.2 * k, 0.125 * k), (0.05 * k, 0.36 * k, 0.02 * k), c.colour("tie", (0.7, 0.1, 0.12)))
    if L.get("backpack"):
        c.box((0, shoulder_y - 0.22 * k, -0.2 * k), (0.32 * k, 0.4 * k, 0.16 * k), c.colour("pack", (0.15, 0.35, 0.6)),
              bev=0.04 * k, seg=2)
    if L.get("guard"):
        c.box((0.1 * k, shoulder_y - 0.12 * k, 0.125 * k), (0.07 * k, 0.07 * k, 0.01), c.colour("badge", (1, 0.85, 0.2)))
        c.box((0, hip_y + 0.05 * k, 0), (0.42 * k, 0.05 * k, 0.26 * k), c.colour("belt", (0.1, 0.1, 0.1)))
    # Neck and head.
    c.cylinder((0, shoulder_y + 0.1 * k, 0), 0.05 * k, 0.1 * k, "y", skin, seg=8)
    c.sphere((0, shoulder_y + 0.22 * k, 0.01 * k), (0.1 * k, 0.12 * k, 0.11 * k), skin, seg=12, rings=8)
    c.box((0, shoulder_y + 0.2 * k, 0.115 * k), (0.03 * k, 0.04 * k, 0.03 * k), skin)  # nose
    hy = shoulder_y + 0.27 * k
    st = L["style"]
    if st in ("short", "tail", "long"):
        c.sphere((0, hy, -0.01 * k), (0.105 * k, 0.085 * k, 0.115 * k), hair, seg=12, rings=6)
    if st == "long":
        c.box((0, hy - 0.2 * k, -0.07 * k), (0.22 * k, 0.34 * k, 0.08 * k), hair, bev=0.03 * k, seg=2)
    if st == "tail":
        c.sphere((0, hy - 0.08 * k, -0.14 * k), (0.04 * k, 0.1 * k, 0.04 * k), hair, seg=8, rings=5)
    if st == "hat":
        c.cylinder((0, hy + 0.02 * k, 0), 0.16 * k, 0.02 * k, "y", c.colour("hat", (0.3, 0.25, 0.2)), seg=14)
        c.cylinder((0, hy + 0.07 * k, 0), 0.1 * k, 0.1 * k, "y", c.colour("hat", (0.3, 0.25, 0.2)), seg=12)
    if st == "cap":
        c.cylinder((0, hy + 0.03 * k, 0), 0.115 * k, 0.08 * k, "y", dark, seg=12)
        c.box((0, hy - 0.005 * k, 0.12 * k), (0.2 * k, 0.02 * k, 0.1 * k), c.colour("visor", (0.05, 0.05, 0.06)))
    # Arms from the shoulders, hands at the ends.
    for side, node in ((-1, "arm_l"), (1, "arm_r")):
        sx = side * 0.25 * k
        c.group(node, (sx, shoulder_y, 0))
        arm = c.cylinder((sx, shoulder_y - 0.27 * k, 0), 0.055 * k, 0.56 * k, "y", shirt, seg=8, r2=0.065 * k)
        c.smooth(arm)
        c.sphere((sx, shoulder_y - 0.6 * k, 0), (0.05 * k, 0.06 * k, 0.05 * k), skin, seg=8, rings=5)
        if side > 0 and L.get("bag"):
            c.box((sx + 0.05 * k, shoulder_y - 0.72 * k, 0), (0.06 * k, 0.22 * k, 0.3 * k), c.colour("bag", (0.5, 0.15, 0.2)),
                  bev=0.02, seg=1)
    c.group("torso")


def main():
    out, kind, _ = c.args()
    c.reset()
    build(kind)
    c.finish(out, ao_rays=12)


main()
