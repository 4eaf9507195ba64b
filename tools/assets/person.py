"""People: passenger_1 .. passenger_6 (six looks) and guard. About 1.75 m tall, facing +z.

One mesh weighted to an armature (hips, spine, head, upper/lower arms and legs, "_l" on the
left, -x) and three actions exported as glTF animations: "Walk" (a 1 s looping stride), "Idle"
(4 s of breathing and weight shift) and "Wave" (the right arm; the game lays it over Idle).
Bone names and clip names are the contract with the game (desktop/gltf_model.h). "shirt" takes
the scene's first material, "trousers" the second; hair, skin and shoes keep their own colours.
"""
import math
import os
import sys

import bpy
from mathutils import Matrix, Quaternion, Vector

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


def rings(obj, cuts):
    """Loop cuts along a limb or the trunk, so it bends at its joints instead of folding flat."""
    import bmesh
    bm = bmesh.new()
    bm.from_mesh(obj.data)
    along = [e for e in bm.edges if abs((e.verts[0].co - e.verts[1].co).normalized().z) > 0.9]
    bmesh.ops.subdivide_edges(bm, edges=along, cuts=cuts, use_grid_fill=True)
    bm.to_mesh(obj.data)
    bm.free()
    return obj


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
        c.smooth(rings(leg, 5))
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
        c.smooth(rings(arm, 4))
        # A ball centred on the shoulder joint turns in place with the arm and reaches into the
        # torso, so however far the arm swings its end stays inside: no gap opens at the shoulder.
        c.sphere((sx, shoulder_y, 0), (0.074 * k, 0.074 * k, 0.074 * k), shirt, seg=10, rings=6)
        c.sphere((sx, shoulder_y - 0.6 * k, 0), (0.05 * k, 0.06 * k, 0.05 * k), skin, seg=8, rings=5)
        if side > 0 and L.get("bag"):
            c.box((sx + 0.05 * k, shoulder_y - 0.72 * k, 0), (0.06 * k, 0.22 * k, 0.3 * k), c.colour("bag", (0.5, 0.15, 0.2)),
                  bev=0.02, seg=1)
    c.group("torso")


FPS = 24


def dims(kind):
    k = LOOKS[kind].get("height", 1.0)
    hip, shoulder = 0.9 * k, 1.42 * k
    return dict(k=k, hip=hip, shoulder=shoulder, knee=0.48 * k, ankle=0.08 * k,
                elbow=shoulder - 0.3 * k, wrist=shoulder - 0.6 * k, neck=shoulder + 0.06 * k)


# Bones in the game frame: name, head, tail, parent.
def bones(d):
    k = d["k"]
    out = [("hips", (0, d["hip"], 0), (0, d["hip"] + 0.15 * k, 0), None),
           ("spine", (0, d["hip"] + 0.15 * k, 0), (0, d["shoulder"], 0), "hips"),
           ("head", (0, d["neck"], 0), (0, d["shoulder"] + 0.35 * k, 0), "spine")]
    for side, s in ((-1, "l"), (1, "r")):
        ax, lx = side * 0.25 * k, side * 0.1 * k
        out += [("upper_arm_" + s, (ax, d["shoulder"], 0), (ax, d["elbow"], 0), "spine"),
                ("lower_arm_" + s, (ax, d["elbow"], 0), (ax, d["wrist"], 0), "upper_arm_" + s),
                ("upper_leg_" + s, (lx, d["hip"], 0), (lx, d["knee"], 0), "hips"),
                ("lower_leg_" + s, (lx, d["knee"], 0), (lx, d["ankle"], 0), "upper_leg_" + s)]
    return out


def blend(y, at, band, below, above):
    """Weights across a joint: all `below` under at - band, all `above` over at + band."""
    t = min(1.0, max(0.0, (y - (at - band)) / (2 * band)))
    return [(below, 1 - t), (above, t)]


def weights_for(group, y, d):
    """Explicit weights of a vertex of a part at game height y."""
    k = d["k"]
    if group in ("leg_l", "leg_r"):
        s = group[-1]
        return blend(y, d["knee"], 0.07 * k, "lower_leg_" + s, "upper_leg_" + s)
    if group in ("arm_l", "arm_r"):
        s = group[-1]
        return blend(y, d["elbow"], 0.06 * k, "lower_arm_" + s, "upper_arm_" + s)
    if y < d["hip"] + 0.13 * k:
        return blend(y, d["hip"] + 0.06 * k, 0.05 * k, "hips", "spine")
    return blend(y, d["neck"] + 0.02 * k, 0.04 * k, "spine", "head")


def weight_parts(d):
    """Vertex groups on every part before they are joined into one mesh."""
    names = [b[0] for b in bones(d)]
    for gname, g in c._groups.items():
        for o in g["objects"]:
            if o.type != "MESH":
                continue
            vg = {n: o.vertex_groups.new(name=n) for n in names}
            mw = o.matrix_world
            for v in o.data.vertices:
                y = (mw @ v.co).z  # Blender z is the game's up
                for bone, w in weights_for(gname, y, d):
                    if w > 1e-4:
                        vg[bone].add([v.index], w, "REPLACE")


def armature(d):
    arm = bpy.data.armatures.new("skeleton")
    obj = bpy.data.objects.new("skeleton", arm)
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = obj
    bpy.ops.object.mode_set(mode="EDIT")
    for name, head, tail, parent in bones(d):
        b = arm.edit_bones.new(name)
        b.head, b.tail = c.V(*head), c.V(*tail)
        b.roll = 0
        if parent:
            b.parent = arm.edit_bones[parent]
    bpy.ops.object.mode_set(mode="OBJECT")
    return obj


# Rotations in the game frame, about the joint: "pitch" swings a hanging limb forward (+z),
# "raise" lifts it out to its side about the body's front-back axis.
PITCH = Vector((1, 0, 0))  # Blender x is game -x; forward swing of a downward limb is -angle
RAISE = Vector((0, 1, 0))


def pose(obj, bone, axis=None, deg=0.0, move=(0, 0, 0)):
    pb = obj.pose.bones[bone]
    rest = obj.data.bones[bone].matrix_local.to_3x3()
    inv = rest.inverted()
    if axis is not None:
        q = Quaternion(axis, math.radians(deg)).to_matrix()
        pb.rotation_quaternion = (inv @ q @ rest).to_quaternion()
    pb.location = inv @ c.V(*move)


def keyframes(obj, action_name, seconds, keys, fn):
    """An action of `keys` + 1 keys over `seconds` (the last equals the first: loops)."""
    obj.animation_data_create()
    act = bpy.data.actions.new(action_name)
    obj.animation_data.action = act
    for i in range(keys + 1):
        t = i / keys
        for pb in obj.pose.bones:
            pb.rotation_mode = "QUATERNION"
            pb.rotation_quaternion = (1, 0, 0, 0)
            pb.location = (0, 0, 0)
        fn(obj, t)
        frame = round(t * seconds * FPS)
        for pb in obj.pose.bones:
            pb.keyframe_insert("rotation_quaternion", frame=frame)
            pb.keyframe_insert("location", frame=frame)
    track = obj.animation_data.nla_tracks.new()
    track.name = action_name
    track.strips.new(action_name, 0, act)
    obj.animation_data.action = None
    return act


def walk(obj, t, d):
    s = math.sin(2 * math.pi * t)
    co = math.cos(2 * math.pi * t)
    pose(obj, "hips", move=(0, 0.015 * d["k"] * math.cos(4 * math.pi * t), 0))
    for side, sign in (("l", 1), ("r", -1)):
        thigh = 26 * sign * s
        # The knee bends while its leg swings through (thigh moving forward).
        swing = max(0.0, sign * co)
        pose(obj, "upper_leg_" + side, PITCH, -thigh)
        pose(obj, "lower_leg_" + side, PITCH, 6 + 38 * swing)
        pose(obj, "upper_arm_" + side, PITCH, 20 * sign * s)
        pose(obj, "lower_arm_" + side, PITCH, -12 - 8 * max(0.0, -sign * s))
    pose(obj, "spine", PITCH, -3)


def idle(obj, t, d):
    breath = math.sin(4 * math.pi * t)  # two breaths in the loop
    shift = math.sin(2 * math.pi * t)
    pose(obj, "hips", move=(0.015 * d["k"] * shift, 0.004 * breath, 0))
    pose(obj, "spine", PITCH, -1.5 * breath)
    pose(obj, "head", Vector((0, 0, 1)), 8 * math.sin(2 * math.pi * t + 1))
    for side, sign in (("l", -1), ("r", 1)):
        pose(obj, "upper_arm_" + side, RAISE, sign * 5)
        pose(obj, "lower_arm_" + side, PITCH, -8)


def wave(obj, t, d):
    pose(obj, "upper_arm_r", RAISE, 150)
    pose(obj, "lower_arm_r", RAISE, 10 + 30 * math.sin(2 * math.pi * t))


def finish(out, kind):
    d = dims(kind)
    c._apply_all()
    weight_parts(d)
    # One mesh: every part joins the figure.
    figure = c._groups["torso"]
    for name, g in list(c._groups.items()):
        if name != "torso":
            figure["objects"] += g["objects"]
            del c._groups[name]
    figure["pivot"] = Vector((0, 0, 0))
    objs = c._join_groups()
    body = objs[0]
    body.name = body.data.name = "figure"
    c._uv_metric(body)
    body.data.calc_loop_triangles()
    tris = len(body.data.loop_triangles)
    c._split_hard_edges(body)
    c._bake_ao([body], 12)
    skel = armature(d)
    body.parent = skel
    m = body.modifiers.new("skin", "ARMATURE")
    m.object = skel
    bpy.context.scene.render.fps = FPS
    keyframes(skel, "Walk", 1.0, 8, lambda o, t: walk(o, t, d))
    keyframes(skel, "Idle", 4.0, 16, lambda o, t: idle(o, t, d))
    keyframes(skel, "Wave", 1.2, 8, lambda o, t: wave(o, t, d))
    for pb in skel.pose.bones:
        pb.rotation_quaternion = (1, 0, 0, 0)
        pb.location = (0, 0, 0)
    bpy.ops.object.select_all(action="SELECT")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    bpy.ops.export_scene.gltf(filepath=out, export_format="GLB", export_apply=False,
                              export_colors=True, export_yup=True, export_texcoords=True,
                              export_normals=True, export_materials="EXPORT", export_skins=True,
                              export_animations=True, export_frame_range=False,
                              export_force_sampling=True, export_frame_step=2, export_nla_strips=True,
                              export_optimize_animation_size=True, export_def_bones=True,
                              export_cameras=False, export_lights=False)
    print("MODEL %s: %d triangles, 1 skinned mesh, %d joints, 3 clips"
          % (os.path.basename(out), tris, len(skel.data.bones)))
    if c.PREVIEW:
        c.preview(c.PREVIEW)


def main():
    out, kind, _ = c.args()
    c.reset()
    build(kind)
    finish(out, kind)


main()
