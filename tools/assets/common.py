"""Shared helpers of the model scripts.

Every script builds one model and exports it as binary glTF:

    blender -b --factory-startup --python tools/assets/SCRIPT.py -- OUT.glb [--preview P.png]

The file's stem picks the variant a script builds (bus_city, bus_coach, ...).

Coordinates: scripts speak the game's frame (metres, x right, y up, z forward, the model standing
on y = 0 and facing +z); V() turns that into Blender's frame (z up, the model facing -y), which
the exporter turns into glTF's (y up, facing +z, right at -x). The game flips x back on load.

Node names are the contract with the game (desktop/gltf_model.cpp): a part starts a group with
group("wheel_fl", pivot); everything built until the next group() joins it, and the group's
origin is the pivot the game turns it about. Material names are the other half: "paint" takes
the livery, "trim" the second material slot, "glass" is see-through, "lamp_head", "lamp_brake",
"ind_left", "ind_right", "lamp_inside" light with the vehicle, "glow" is always lit, "facade"
carries the window texture.
"""
import math
import os
import sys

import bmesh
import bpy
from mathutils import Matrix, Vector

PREVIEW = None


def args():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    global PREVIEW
    if "--preview" in argv:
        i = argv.index("--preview")
        PREVIEW = argv[i + 1]
        del argv[i:i + 2]
    out = argv[0]
    return out, os.path.splitext(os.path.basename(out))[0], argv[1:]


def V(x, y, z):
    return Vector((-x, -z, y))


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    _groups.clear()
    _mats.clear()
    group("body")


# ----------------------------------------------------------------------------- materials

_mats = {}


def mat(name, rgb, alpha=1.0, emit=0.0, rough=0.6, metal=0.0):
    """A material by contract name; the first definition of a name wins within a model."""
    if name in _mats:
        return _mats[name]
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    p = m.node_tree.nodes["Principled BSDF"]
    p.inputs["Base Color"].default_value = (rgb[0], rgb[1], rgb[2], 1)
    p.inputs["Roughness"].default_value = rough
    p.inputs["Metallic"].default_value = metal
    if alpha < 1:
        p.inputs["Alpha"].default_value = alpha
        m.blend_method = "BLEND"
    if emit > 0:
        p.inputs["Emission"].default_value = (rgb[0], rgb[1], rgb[2], 1)
        p.inputs["Emission Strength"].default_value = emit
    _mats[name] = m
    return m


def colour(name, rgb, **kw):
    """A plain coloured material named after its colour role (not a contract name)."""
    return mat(name, rgb, **kw)


# -------------------------------------------------------------------------------- groups

_groups = {}
_current = ["body"]


def group(name, pivot=(0, 0, 0)):
    """Starts (or continues) the part `name`, turning about `pivot` (game frame)."""
    if name not in _groups:
        _groups[name] = {"pivot": Vector(pivot), "objects": []}
    _current[0] = name
    return name


def _link(obj):
    bpy.context.scene.collection.objects.link(obj)
    _groups[_current[0]]["objects"].append(obj)
    return obj


def _mesh_object(name, bm, material):
    me = bpy.data.meshes.new(name)
    bm.to_mesh(me)
    bm.free()
    me.materials.append(material)
    obj = bpy.data.objects.new(name, me)
    return _link(obj)


def modifier(obj, kind, **settings):
    m = obj.modifiers.new(kind.lower(), kind)
    for k, v in settings.items():
        setattr(m, k, v)
    return m


def bevel(obj, width, segments=2, angle=None):
    m = modifier(obj, "BEVEL", width=width, segments=segments, limit_method="ANGLE")
    m.angle_limit = math.radians(angle if angle is not None else 35)
    m.harden_normals = False
    return m


# ------------------------------------------------------------------------------ solids

def box(c, s, material, bev=0.0, seg=2, name="box"):
    """Box by centre and full size in the game frame, optionally bevelled."""
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    bmesh.ops.scale(bm, vec=Vector((s[0], s[2], s[1])), verts=bm.verts)
    bmesh.ops.translate(bm, vec=V(*c), verts=bm.verts)
    obj = _mesh_object(name, bm, material)
    if bev > 0:
        bevel(obj, bev, seg)
    return obj


def prism(points, x0, x1, material, bev=0.0, seg=2, name="prism"):
    """A side profile (list of (z, y) points, counter-clockwise seen from +x) extruded from x0
    to x1: bodies, roofs, wedges."""
    bm = bmesh.new()
    a = [bm.verts.new(V(x0, y, z)) for (z, y) in points]
    b = [bm.verts.new(V(x1, y, z)) for (z, y) in points]
    n = len(points)
    bm.faces.new(a)
    bm.faces.new(list(reversed(b)))
    for i in range(n):
        j = (i + 1) % n
        bm.faces.new([a[i], a[j], b[j], b[i]])
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    obj = _mesh_object(name, bm, material)
    if bev > 0:
        bevel(obj, bev, seg)
    return obj


def cylinder(c, r, length, axis, material, seg=12, name="cyl", r2=None, bev=0.0):
    """Cylinder (or cone frustum with r2) centred on c along game axis 'x', 'y' or 'z'."""
    bm = bmesh.new()
    bmesh.ops.create_cone(bm, cap_ends=True, cap_tris=False, segments=seg, radius1=r,
                          radius2=r if r2 is None else r2, depth=length)
    # Blender's cone runs along its z (= game y).
    if axis == "x":
        bmesh.ops.rotate(bm, verts=bm.verts, cent=(0, 0, 0), matrix=Matrix.Rotation(math.pi / 2, 3, "Y"))
    elif axis == "z":
        bmesh.ops.rotate(bm, verts=bm.verts, cent=(0, 0, 0), matrix=Matrix.Rotation(math.pi / 2, 3, "X"))
    bmesh.ops.translate(bm, vec=V(*c), verts=bm.verts)
    obj = _mesh_object(name, bm, material)
    if bev > 0:
        bevel(obj, bev, 1, angle=60)
    return obj


def sphere(c, radii, material, seg=10, rings=6, name="sphere"):
    bm = bmesh.new()
    bmesh.ops.create_uvsphere(bm, u_segments=seg, v_segments=rings, radius=1.0)
    bmesh.ops.scale(bm, vec=Vector((radii[0], radii[2], radii[1])), verts=bm.verts)
    bmesh.ops.translate(bm, vec=V(*c), verts=bm.verts)
    obj = _mesh_object(name, bm, material)
    for f in obj.data.polygons:
        f.use_smooth = True
    return obj


def smooth(obj):
    for f in obj.data.polygons:
        f.use_smooth = True
    obj.data.use_auto_smooth = True
    obj.data.auto_smooth_angle = math.radians(40)
    return obj


def cut(target, cutter):
    """Boolean difference; the cutter is removed afterwards."""
    m = modifier(target, "BOOLEAN", operation="DIFFERENCE", solver="EXACT")
    m.object = cutter
    m.use_self = True  # joined cutters may overlap
    if hasattr(m, "material_mode"):
        m.material_mode = "TRANSFER"
    cutter.display_type = "WIRE"
    _cutters.append(cutter)
    for g in _groups.values():
        if cutter in g["objects"]:
            g["objects"].remove(cutter)
    return m


_cutters = []


def cut_many(target, cutters):
    """One boolean difference with all cutters joined (they must not overlap each other)."""
    if not cutters:
        return
    for g in _groups.values():
        g["objects"] = [o for o in g["objects"] if o not in cutters]
    bpy.ops.object.select_all(action="DESELECT")
    for c in cutters:
        c.select_set(True)
    bpy.context.view_layer.objects.active = cutters[0]
    if len(cutters) > 1:
        bpy.ops.object.join()
    cut(target, bpy.context.view_layer.objects.active)


def array(obj, count, offset_game, merge=False):
    """Repeats obj count times, each shifted by offset_game metres."""
    o = V(*offset_game)
    m = modifier(obj, "ARRAY", count=count, use_relative_offset=False, use_constant_offset=True)
    m.constant_offset_displace = o
    m.use_merge_vertices = merge
    return m


def mirror_x(obj):
    """Mirrors across the model's centre plane (game x = 0)."""
    m = modifier(obj, "MIRROR", use_axis=(True, False, False))
    m.mirror_object = None
    return m


# --------------------------------------------------------------------------------- finish

def _apply_all():
    for c in _cutters:
        c.hide_render = True
    for g in _groups.values():
        for o in g["objects"]:
            bpy.context.view_layer.objects.active = o
            for m in list(o.modifiers):
                try:
                    bpy.ops.object.modifier_apply(modifier=m.name)
                except RuntimeError:
                    o.modifiers.remove(m)
    for c in _cutters:
        bpy.data.objects.remove(c, do_unlink=True)
    _cutters.clear()


def _join_groups():
    joined = []
    for name, g in _groups.items():
        objs = [o for o in g["objects"] if o.type == "MESH" and len(o.data.polygons)]
        if not objs:
            continue
        bpy.ops.object.select_all(action="DESELECT")
        for o in objs:
            o.select_set(True)
        bpy.context.view_layer.objects.active = objs[0]
        bpy.ops.object.transform_apply(location=True, rotation=True, scale=True)
        if len(objs) > 1:
            bpy.ops.object.join()
        o = bpy.context.view_layer.objects.active
        o.name = name
        o.data.name = name
        # Origin at the pivot, so the node's translation is where the game turns it.
        pivot = V(*g["pivot"])
        o.data.transform(Matrix.Translation(-pivot))
        o.location = pivot
        joined.append(o)
    return joined


def _uv_metric(o):
    """Box projection in metres: u along the face, v up (or along z on flat faces)."""
    me = o.data
    uv = me.uv_layers.new(name="UVMap")
    for poly in me.polygons:
        n = poly.normal
        for li in poly.loop_indices:
            p = me.vertices[me.loops[li].vertex_index].co + o.location
            gx, gy, gz = -p.x, p.z, -p.y
            if abs(n.z) > max(abs(n.x), abs(n.y)):
                u, v = gx, gz
            elif abs(n.x) >= abs(n.y):
                u, v = gz, gy
            else:
                u, v = gx, gy
            uv.data[li].uv = (u, v)


def _hemisphere(n):
    """Fixed cosine-weighted directions about +z (the same for every run: stable files)."""
    dirs = []
    golden = math.pi * (3 - math.sqrt(5))
    for i in range(n):
        r = math.sqrt((i + 0.5) / n)
        a = i * golden
        dirs.append(Vector((r * math.cos(a), r * math.sin(a), math.sqrt(max(0.0, 1 - r * r)))))
    return dirs


def _bake_ao(objs, rays=16, reach=1.6):
    """Ambient occlusion into a corner colour layer, by casting rays against every part."""
    from mathutils.bvhtree import BVHTree
    bm_all = bmesh.new()
    for o in objs:
        me = o.data.copy()
        me.transform(o.matrix_world)
        bm_all.from_mesh(me)
        bpy.data.meshes.remove(me)
    tree = BVHTree.FromBMesh(bm_all)
    bm_all.free()
    dirs = _hemisphere(rays)
    for o in objs:
        me = o.data
        mw = o.matrix_world
        nm = mw.to_3x3().inverted().transposed()
        layer = me.color_attributes.new("AO", "FLOAT_COLOR", "POINT")
        for vert in me.vertices:
            p = mw @ vert.co
            n = (nm @ vert.normal).normalized()
            rot = n.to_track_quat("Z", "Y")
            origin = p + n * 0.02
            hits = 0.0
            for d in dirs:
                hit = tree.ray_cast(origin, rot @ d, reach)
                if hit[0] is not None:
                    hits += 1.0 - hit[3] / reach * 0.5
            v = max(0.0, 1.0 - hits / len(dirs))
            layer.data[vert.index].color = (v, v, v, 1.0)


def _split_hard_edges(o):
    """One vertex per corner at hard edges, so a per-vertex occlusion can differ per face
    (the exporter keeps point colours only)."""
    bpy.context.view_layer.objects.active = o
    m = o.modifiers.new("split", "EDGE_SPLIT")
    m.split_angle = math.radians(40)
    m.use_edge_sharp = True
    bpy.ops.object.modifier_apply(modifier=m.name)


def finish(out, ao_rays=16, ao=True):
    _apply_all()
    objs = _join_groups()
    tris = 0
    for o in objs:
        _uv_metric(o)
        o.data.calc_loop_triangles()
        tris += len(o.data.loop_triangles)
    if ao:
        for o in objs:
            _split_hard_edges(o)
        _bake_ao(objs, ao_rays)
    bpy.ops.object.select_all(action="SELECT")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    bpy.ops.export_scene.gltf(filepath=out, export_format="GLB", export_apply=True,
                              export_colors=True, export_yup=True, export_texcoords=True,
                              export_normals=True, export_materials="EXPORT",
                              export_animations=False, export_cameras=False, export_lights=False)
    print("MODEL %s: %d triangles, %d parts" % (os.path.basename(out), tris, len(objs)))
    if PREVIEW:
        preview(PREVIEW)


def preview(path, size=(640, 400)):
    """A quick Cycles picture from the front-right, for checking a model without the game."""
    scene = bpy.context.scene
    lo = Vector((1e9, 1e9, 1e9))
    hi = -lo
    for o in scene.objects:
        if o.type != "MESH":
            continue
        for c in o.bound_box:
            w = o.matrix_world @ Vector(c)
            lo = Vector(map(min, lo, w))
            hi = Vector(map(max, hi, w))
    centre = (lo + hi) / 2
    radius = (hi - lo).length / 2
    cam = bpy.data.objects.new("cam", bpy.data.cameras.new("cam"))
    scene.collection.objects.link(cam)
    direction = Vector((-0.9, -1.0, 0.55)).normalized()
    cam.location = centre + direction * radius * 3.0
    cam.rotation_euler = (-direction).to_track_quat("-Z", "Y").to_euler()
    scene.camera = cam
    sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
    sun.data.energy = 3
    sun.rotation_euler = (0.7, 0.2, 0.6)
    scene.collection.objects.link(sun)
    scene.world.use_nodes = True
    scene.world.node_tree.nodes["Background"].inputs[1].default_value = 0.8
    scene.render.resolution_x, scene.render.resolution_y = size
    scene.cycles.samples = 16
    scene.cycles.use_denoising = False
    scene.render.filepath = path
    bpy.ops.render.render(write_still=True)
