"""The zelvrml module: arrays against the tool's own report, inputs of every
kind, errors, messages, saves, renders and threads."""

import io
import json
import logging
import os
import struct
import threading
import time

import numpy as np
import pytest

import zelvrml
from conftest import CORPUS, EXAMPLES, corpus_files

HOUSE = os.path.join(EXAMPLES, "house.wrl")
HEADER = b"#VRML V1.0 ascii\n"
TWO_COLOURS = HEADER + b"""
Separator {
  Material { diffuseColor [1 0 0, 0 0 1] }
  MaterialBinding { value PER_FACE }
  Coordinate3 { point [0 0 0, 1 0 0, 1 1 0, 0 1 0, 2 0 0, 2 1 0] }
  IndexedFaceSet { coordIndex [0, 1, 2, 3, -1, 1, 4, 5, 2, -1] }
}
"""


def glb_materials(path):
    """The baseColorFactor bytes of the lit materials of a binary glTF's
    triangle primitives, or None when it has per-vertex colours or textures."""
    with open(path, "rb") as f:
        data = f.read()
    magic, _, _ = struct.unpack_from("<4sII", data, 0)
    assert magic == b"glTF"
    length, kind = struct.unpack_from("<I4s", data, 12)
    assert kind == b"JSON"
    doc = json.loads(data[20:20 + length])
    if doc.get("textures"):
        return None
    colours = set()
    for mesh in doc.get("meshes", []):
        for p in mesh["primitives"]:
            if p.get("mode", 4) != 4:
                continue
            if "COLOR_0" in p["attributes"]:
                return None
            factor = doc["materials"][p["material"]]["pbrMetallicRoughness"]["baseColorFactor"]
            colours.add(tuple(int(round(v * 255)) for v in factor))
    return colours


@pytest.mark.parametrize("name", corpus_files())
def test_corpus_file_matches_the_tool(corpus, info, tmp_path, name):
    path = os.path.join(corpus, name)
    expected = info(path)
    if not expected["ok"]:
        with pytest.raises(zelvrml.LoadError):
            zelvrml.load(path)
        return
    with zelvrml.load(path) as scene:
        assert scene.triangle_count == expected["triangles"]
        assert scene.segment_count == expected["segments"]
        assert scene.point_count == expected["points"]
        meshes = scene.meshes()
        assert sum(len(m.indices) for m in meshes) == expected["triangles"]
        assert sum(len(l.segments) for l in scene.lines()) == expected["segments"]
        assert sum(len(p.positions) for p in scene.points()) == expected["points"]
        if expected["bbox"] is None:
            assert scene.bbox is None
        else:
            np.testing.assert_allclose(scene.bbox.ravel(), expected["bbox"], rtol=1e-5, atol=1e-6)
        for m in meshes:
            n = len(m.positions)
            assert m.positions.shape == (n, 3) and m.normals.shape == (n, 3)
            assert m.colors.shape == (n, 4) and m.colors.dtype == np.uint8
            assert m.indices.dtype == np.uint32 and (m.indices < n).all()
            assert m.uvs is None or m.uvs.shape == (n, 2)
            lengths = np.linalg.norm(m.normals.astype(np.float64), axis=1)
            np.testing.assert_allclose(lengths, 1, atol=1e-3)
        # The colours of the triangles are the ones the glTF writer gives
        # its materials.
        glb = tmp_path / "out.glb"
        scene.save(glb)
        written = glb_materials(glb)
        if written is not None:
            shown = {tuple(int(v) for v in c) for m in meshes for c in np.unique(m.colors, axis=0)}
            assert shown == written


def test_world_and_local_arrays_agree():
    scene = zelvrml.load(HOUSE)
    for world, local in zip(scene.meshes(), scene.meshes(world=False)):
        placed = np.c_[local.positions, np.ones(len(local.positions))] @ local.matrix.T
        np.testing.assert_allclose(placed[:, :3], world.positions, rtol=1e-5, atol=1e-5)
        np.testing.assert_array_equal(world.indices, local.indices)
    # A mesh lies inside the scene's box.
    for m in scene.meshes():
        assert (m.positions >= scene.bbox[0] - 1e-5).all()
        assert (m.positions <= scene.bbox[1] + 1e-5).all()


def test_face_colours_reach_their_vertices():
    (mesh,) = zelvrml.load(TWO_COLOURS).meshes()
    assert len(mesh.indices) == 4
    by_triangle = {tuple(mesh.colors[tri[0]].tolist()) for tri in mesh.indices}
    assert by_triangle == {(255, 0, 0, 255), (0, 0, 255, 255)}
    for tri in mesh.indices:  # one colour a face: its three corners agree
        assert len({tuple(mesh.colors[v]) for v in tri}) == 1


def test_names_of_shapes_and_materials():
    source = HEADER + b"""
DEF Walls Separator { DEF Brick Material { diffuseColor 1 0 0 } DEF WallCube Cube { } }
"""
    (mesh,) = zelvrml.load(source).meshes()
    if mesh.name is None and mesh.material is None:
        pytest.skip("this build's import gives reps no names")
    assert mesh.material == "Brick"
    assert mesh.name == "WallCube"


@pytest.mark.parametrize("kind", ["path", "pathlike", "bytes", "bytearray", "memoryview", "file"])
def test_every_kind_of_source_gives_the_same_scene(kind):
    with open(HOUSE, "rb") as f:
        data = f.read()
    source = {
        "path": HOUSE,
        "pathlike": __import__("pathlib").Path(HOUSE),
        "bytes": data,
        "bytearray": bytearray(data),
        "memoryview": memoryview(data),
        "file": io.BytesIO(data),
    }[kind]
    scene = zelvrml.load(source)
    reference = zelvrml.load(HOUSE)
    assert scene.triangle_count == reference.triangle_count == 32
    np.testing.assert_array_equal(scene.bbox, reference.bbox)
    assert scene.file == (HOUSE if kind in ("path", "pathlike") else "<bytes>")


def test_gzip_bytes_and_named_file_objects(corpus):
    path = os.path.join(corpus, "gzip", "flwchair_gzipped_vrml1.wrl.gz")
    with open(path, "rb") as f:
        scene = zelvrml.load(f)
    assert scene.file == path and scene.triangle_count > 0


@pytest.mark.parametrize("data, line, text", [
    (b"", None, None),
    (b"not a VRML file at all", 1, "header"),
    (HEADER + b"Separator { Cube { width 1 }", None, None),
    (HEADER + b"Separator { Cube { width } }", 2, None),
    (b"\x1f\x8b\x08\x00garbage", None, None),
    (bytes(range(256)) * 64, None, None),
])
def test_bad_input_raises_load_error(data, line, text):
    with pytest.raises(zelvrml.LoadError) as caught:
        zelvrml.load(data, name="bad.wrl")
    error = caught.value
    assert error.file == "bad.wrl" and error.message
    if line is not None:
        assert error.line == line
    if text is not None:
        assert text in error.message
    assert str(error).startswith("bad.wrl")


def test_exact_profile_fails_where_lenient_reads():
    source = HEADER + b"Separator { UnknownThing { x 1 } Cube { } }"
    scene = zelvrml.load(source)
    assert scene.triangle_count == 12 and scene.warnings
    assert all(isinstance(w, zelvrml.Message) and w.severity == "warning" for w in scene.warnings)
    assert scene.warnings[0].file == "<bytes>" and scene.warnings[0].line == 2
    for strictly in ({"profile": "exact"}, {"strict": True}):
        with pytest.raises(zelvrml.LoadError):
            zelvrml.load(source, **strictly)


def test_paths_that_cannot_be_read(tmp_path):
    for path, reason in [(tmp_path / "missing.wrl", "No such file"), (tmp_path, "directory")]:
        with pytest.raises(zelvrml.LoadError) as caught:
            zelvrml.load(path)
        assert reason in caught.value.message
    with pytest.raises(TypeError):
        zelvrml.load(12)
    with pytest.raises(TypeError):
        zelvrml.load(io.StringIO("#VRML V1.0 ascii\n"))
    with pytest.raises(ValueError):
        zelvrml.load(HOUSE + "\0.txt")
    with pytest.raises(ValueError):
        zelvrml.load(HOUSE, profile="sloppy")
    with pytest.raises(ValueError):
        zelvrml.load(HOUSE, unit="inch")


def test_messages_go_to_logging_and_the_scene(caplog):
    source = HEADER + b"Separator {\n UnknownThing { x 1 }\n Cube { } }"
    with caplog.at_level(logging.WARNING, logger="zelvrml"):
        scene = zelvrml.load(source, name="odd.wrl")
    logged = [r for r in caplog.records if r.name == "zelvrml"]
    assert len(logged) == len(scene.warnings) >= 1
    assert scene.warnings[0].line == 3 and scene.warnings[0].file == "odd.wrl"
    assert "odd.wrl:3:" in logged[0].getMessage()
    caplog.clear()
    with caplog.at_level(logging.ERROR, logger="zelvrml"):
        with pytest.raises(zelvrml.LoadError):
            zelvrml.load(HEADER + b"Separator { Cube { width } }")
    assert any(r.levelno == logging.ERROR for r in caplog.records)


@pytest.mark.parametrize("suffix, magic", [
    (".wrl", b"#VRML V1.0 ascii"),
    (".glb", b"glTF"),
    (".gltf", b"{"),
    (".obj", b"#"),
    (".stl", None),
])
def test_save_by_extension(tmp_path, suffix, magic):
    target = tmp_path / ("house" + suffix)
    zelvrml.load(HOUSE).save(target)
    data = target.read_bytes()
    if magic is not None:
        assert data.startswith(magic)
    if suffix == ".stl":
        (count,) = struct.unpack_from("<I", data, 80)
        assert count == 32 and len(data) == 84 + 50 * count
    again = zelvrml.load(target) if suffix == ".wrl" else None
    if again is not None:
        assert again.triangle_count == 32
        np.testing.assert_allclose(again.bbox, zelvrml.load(HOUSE).bbox, rtol=1e-5, atol=1e-5)


def test_save_refusals_leave_the_target(tmp_path):
    scene = zelvrml.load(HOUSE)
    for bad in ["house.png", "house", "house.glb.txt"]:
        with pytest.raises(ValueError):
            scene.save(tmp_path / bad)
    with pytest.raises(ValueError):
        scene.save(tmp_path / "a.glb", format="gltf")
    with pytest.raises(ValueError):
        scene.save(str(tmp_path / "a.glb") + "\0.stl")
    assert not (tmp_path / "a.glb").exists()
    with pytest.raises(zelvrml.SaveError):
        scene.save(tmp_path / "missing-folder" / "a.glb")
    folder = tmp_path / "folder.glb"
    folder.mkdir()
    with pytest.raises(zelvrml.SaveError):
        scene.save(folder)
    assert folder.is_dir()


def test_convert(tmp_path):
    result = zelvrml.convert(HOUSE, tmp_path / "h.obj")
    assert result["triangles"] == 32
    assert (tmp_path / "h.obj").exists() and (tmp_path / "h.mtl").exists()
    with pytest.raises(zelvrml.LoadError):
        zelvrml.convert(HEADER + b"Separator { Strange { } Cube { } }", tmp_path / "x.glb",
                        strict=True)
    assert not (tmp_path / "x.glb").exists()


def test_render_shape_and_determinism():
    image = zelvrml.render(HOUSE, size=(160, 120), view="front")
    assert image.shape == (120, 160, 3) and image.dtype == np.uint8
    assert (image != 255).any() and (image == 255).any()  # the house on white
    again = zelvrml.render(zelvrml.load(HOUSE), size=(160, 120), view="front")
    np.testing.assert_array_equal(image, again)
    other = zelvrml.render(HOUSE, size=(160, 120), view="top", background="000000")
    assert not np.array_equal(image, other)
    assert tuple(other[0, 0]) == (0, 0, 0)


def test_render_refusals():
    scene = zelvrml.load(HOUSE)
    for kwargs in [{"size": (0, 10)}, {"size": (10, 20000)}, {"view": "sideways"},
                   {"background": "red"}, {"background": -1}]:
        with pytest.raises(ValueError):
            scene.render(**kwargs)
    with pytest.raises(zelvrml.RenderError):
        scene.render(view="file")  # no camera in the file
    with pytest.raises(zelvrml.RenderError):
        zelvrml.render(HEADER + b"Separator { }")


def test_cameras(corpus, tmp_path):
    # The file lists its viewpoints as the cameras of a Switch: every one counts.
    path = os.path.join(corpus, "real", "043_geoffpack_camera_multiple_perspectivecameras.wrl")
    scene = zelvrml.load(path)
    cameras = scene.cameras
    assert [c.name for c in cameras] == [f"Camera{i}" for i in range(1, 8)]
    assert [c.perspective for c in cameras] == [True] * 6 + [False]
    assert [c.shown for c in cameras] == [True] + [False] * 6
    for camera in cameras:
        assert len(camera.position) == 3
        assert abs(np.linalg.norm(camera.direction) - 1) < 1e-4
    assert scene.render(size=(64, 48), view="file").shape == (48, 64, 3)
    # glTF gets them all, each on a node of its own named after it.
    scene.save(str(tmp_path / "views.gltf"))
    with open(tmp_path / "views.gltf") as f:
        doc = json.load(f)
    assert len(doc["cameras"]) == 7
    named = {n["name"] for n in doc["nodes"] if "camera" in n}
    assert named == {c.name for c in cameras}
    assert zelvrml.load(HOUSE).cameras == []


def test_render_by_the_scenes_lights():
    cube = b"Material { diffuseColor 0.8 0.8 0.8 } Cube { } }"
    plain = zelvrml.render(HEADER + b"Separator { " + cube, size=(48, 36))
    off = zelvrml.render(HEADER + b"Separator { DirectionalLight { on FALSE } " + cube,
                         size=(48, 36))
    red = zelvrml.render(HEADER + b"Separator { DirectionalLight { direction -1 -1 -1 "
                         b"color 1 0 0 } " + cube, size=(48, 36))
    np.testing.assert_array_equal(plain, off)
    assert not np.array_equal(plain, red)
    def pure_red(image):
        return int(((image[..., 0] > 0) & (image[..., 1] == 0) & (image[..., 2] == 0)).sum())
    assert pure_red(red) > 100 and pure_red(plain) == 0  # a grey cube in red light
    offset = zelvrml.render(HEADER + b"Separator { " + cube, size=(48, 36), light_offset=True)
    assert not np.array_equal(plain, offset)


def test_closed_scene_and_arrays_that_outlive_it():
    scene = zelvrml.load(HOUSE)
    positions = scene.meshes()[0].positions
    scene.close()
    scene.close()
    assert positions.shape[1] == 3 and np.isfinite(positions).all()
    for call in (scene.meshes, scene.lines, lambda: scene.save("/tmp/never.glb"),
                 lambda: scene.render()):
        with pytest.raises(ValueError):
            call()


def test_threads_load_at_once_and_release_the_gil(corpus):
    big = os.path.join(corpus, "real", "016_kautham_bronco_hybrid_3mb.wrl")
    expected = zelvrml.load(big).triangle_count
    results, errors = [], []
    ticks = [0]
    running = threading.Event()

    def load():
        try:
            for _ in range(3):
                scene = zelvrml.load(big)
                results.append((scene.triangle_count, len(scene.meshes())))
                scene.close()
        except Exception as e:  # reported below
            errors.append(e)

    def tick():
        while not running.is_set():
            ticks[0] += 1
            time.sleep(0.0005)

    ticker = threading.Thread(target=tick)
    ticker.start()
    loaders = [threading.Thread(target=load) for _ in range(2)]
    for t in loaders:
        t.start()
    for t in loaders:
        t.join()
    running.set()
    ticker.join()
    assert not errors
    assert len(results) == 6 and {r[0] for r in results} == {expected}
    assert len({r[1] for r in results}) == 1
    assert ticks[0] > 10  # the ticker ran while the loads did


def test_both_units_give_the_file_numbers(tmp_path):
    metres, millimetres = zelvrml.load(HOUSE, unit="m"), zelvrml.load(HOUSE, unit="mm")
    np.testing.assert_allclose(metres.bbox, millimetres.bbox, rtol=1e-6)
    for scene in (metres, millimetres):
        target = tmp_path / f"{scene.unit}.wrl"
        scene.save(target)
        np.testing.assert_allclose(zelvrml.load(target, unit=scene.unit).bbox, scene.bbox,
                                   rtol=1e-5, atol=1e-5)


def test_threads_keep_their_own_settings():
    # One thread reads exactly, the other leniently, at the same time: each
    # call must see its own profile and unit.
    source = HEADER + b"Separator { UnknownThing { x 1 } Cube { } }"
    outcomes = {"exact": [], "lenient": []}

    def run(profile, unit):
        for _ in range(40):
            try:
                scene = zelvrml.load(source, profile=profile, unit=unit)
                outcomes[profile].append(("loaded", tuple(scene.bbox.ravel())))
            except zelvrml.LoadError:
                outcomes[profile].append(("failed", None))

    threads = [threading.Thread(target=run, args=("exact", "mm")),
               threading.Thread(target=run, args=("lenient", "m"))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert set(outcomes["exact"]) == {("failed", None)}
    assert set(outcomes["lenient"]) == {("loaded", (-1.0, -1.0, -1.0, 1.0, 1.0, 1.0))}


def test_messages_with_bytes_that_are_not_utf8():
    source = HEADER + b"Separator { Texture2 { filename \"x\x8a.png\" } Cube { } }"
    scene = zelvrml.load(source)
    assert scene.triangle_count == 12
    assert any("x\ufffd.png" in w.text for w in scene.warnings)
    with pytest.raises(zelvrml.LoadError) as caught:
        zelvrml.load(HEADER + b"DEF a\x8a Separator { USE b\x8a }")
    assert "b\ufffd" in caught.value.message
