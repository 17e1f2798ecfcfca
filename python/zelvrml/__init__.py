"""Read VRML 1.0 files into numpy arrays, convert and draw them.

    import zelvrml
    scene = zelvrml.load("model.wrl")            # a path, bytes or a binary file object
    for mesh in scene.meshes():
        mesh.positions, mesh.indices, mesh.colors
    scene.save("model.glb")                      # the format by the extension
    image = zelvrml.render("model.wrl", size=(400, 300), view="front")

Every call releases the GIL while the library works, so other threads go on.
The library's messages go to the logger "zelvrml" and to ``scene.warnings``;
a file that cannot be loaded raises :class:`LoadError`.
"""

import logging
import os
from typing import Any, Dict, List, NamedTuple, Optional, Tuple, Union

import numpy as np

from . import _core

__all__ = [
    "Camera", "Error", "LoadError", "Lines", "Mesh", "Message", "Points", "RenderError",
    "SaveError", "Scene", "convert", "load", "render", "FORMATS", "VIEWS",
]

__version__ = _core.VERSION

logger = logging.getLogger("zelvrml")
# A library logs and lets the application decide where the records go.
logger.addHandler(logging.NullHandler())

#: Target extensions and the format each one writes.
FORMATS = {".wrl": "wrl", ".glb": "glb", ".gltf": "gltf", ".obj": "obj", ".stl": "stl"}
#: The views a render may take ("file": the file's first camera).
VIEWS = tuple(_core.VIEWS)


class Message(NamedTuple):
    """One message of the library: severity ("error" or "warning"), the input's
    line (0 when none), the file it is about and the text."""
    severity: str
    line: int
    file: str
    text: str


class Error(Exception):
    """Base of the module's errors."""


class LoadError(Error):
    """A file that could not be read or loaded: ``message``, ``line`` (0 when
    none), ``file`` and every ``messages`` of the failed load."""

    def __init__(self, message: str, line: int = 0, file: str = "", messages=()):
        self.message = message
        self.line = line
        self.file = file
        self.messages = list(messages)
        where = f"{file}:{line}: " if file and line else (f"{file}: " if file else "")
        super().__init__(f"{where}{message}")


class SaveError(Error, OSError):
    """A target that could not be written (the target is left as it was)."""


class RenderError(Error):
    """A scene that could not be drawn (nothing visible, a size out of range)."""


class Mesh:
    """The triangles of one rep where the scene shows it.

    positions, normals: float32 (N, 3); indices: uint32 (T, 3), counterclockwise;
    colors: uint8 (N, 4) RGBA (the vertices' own colours, else their face's);
    uvs: float32 (N, 2) texture coordinates (VRML's s, t) or None;
    name, material: the DEF names of the shape's node and of its Material, or None;
    matrix: float64 (4, 4), rep coordinates to the scene's (p' = matrix @ [p, 1]);
    the arrays are in the scene's coordinates unless ``meshes(world=False)``.
    """

    __slots__ = ("positions", "normals", "indices", "colors", "uvs", "name", "material", "matrix")

    def __init__(self, positions, normals, indices, colors, uvs, name, material, matrix):
        self.positions = positions
        self.normals = normals
        self.indices = indices
        self.colors = colors
        self.uvs = uvs
        self.name = name
        self.material = material
        self.matrix = matrix

    def __repr__(self):
        return (f"<zelvrml.Mesh {self.name or ''!s} vertices={len(self.positions)} "
                f"triangles={len(self.indices)}>")


class Lines:
    """The line segments of one rep: segments float32 (S, 2, 3), colors uint8
    (S, 2, 4), name, material, matrix (as for :class:`Mesh`)."""

    __slots__ = ("segments", "colors", "name", "material", "matrix")

    def __init__(self, segments, colors, name, material, matrix):
        self.segments = segments
        self.colors = colors
        self.name = name
        self.material = material
        self.matrix = matrix

    def __repr__(self):
        return f"<zelvrml.Lines {self.name or ''!s} segments={len(self.segments)}>"


class Points:
    """The points of one rep: positions float32 (P, 3), colors uint8 (P, 4),
    name, material, matrix (as for :class:`Mesh`)."""

    __slots__ = ("positions", "colors", "name", "material", "matrix")

    def __init__(self, positions, colors, name, material, matrix):
        self.positions = positions
        self.colors = colors
        self.name = name
        self.material = material
        self.matrix = matrix

    def __repr__(self):
        return f"<zelvrml.Points {self.name or ''!s} points={len(self.positions)}>"


class Camera(NamedTuple):
    """A camera of the file, in the scene's coordinates: perspective (else
    orthographic), position, direction and up (unit length), height_angle
    (perspective: vertical field of view in radians), height (orthographic),
    name (its DEF name, or None), shown (False for a camera of a Switch's list
    of viewpoints that the Switch does not show)."""
    perspective: bool
    position: Tuple[float, float, float]
    direction: Tuple[float, float, float]
    up: Tuple[float, float, float]
    height_angle: float
    height: float
    name: Optional[str] = None
    shown: bool = True


Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, Any]


def _messages(raw, file: str) -> List[Message]:
    return [Message("error" if severity == _core.ERROR else "warning", line, named or file, text)
            for severity, line, text, named in raw]


def _log(messages: List[Message], omitted: int = 0) -> None:
    for m in messages:
        level = logging.ERROR if m.severity == "error" else logging.WARNING
        if m.line:
            logger.log(level, "%s:%d: %s", m.file, m.line, m.text)
        else:
            logger.log(level, "%s: %s", m.file, m.text)
    if omitted:
        logger.warning("and %d more messages", omitted)


def _path(path) -> str:
    text = os.fspath(path)
    if isinstance(text, bytes):
        text = os.fsdecode(text)
    # As open(): a NUL would cut the name short in the library.
    if "\0" in text:
        raise ValueError("embedded null byte in a path")
    return text


def _profile(profile: str, strict: Optional[bool]) -> str:
    if strict is not None:
        return "exact" if strict else "lenient"
    return profile


class Scene:
    """A loaded file: its reps held by the library until :meth:`close` (or the
    end of a ``with`` block, or garbage collection).

    Coordinates are in the file's own length unit, as ``zelvrml info`` reports
    them; ``bbox`` is float32 (2, 3) [min, max] or None for an empty scene.
    """

    def __init__(self, core, warnings: List[Message]):
        self._core = core
        #: Messages of the load (warnings of the lenient profile, mostly).
        self.warnings: List[Message] = warnings

    @property
    def file(self) -> str:
        """The name the scene was loaded from ("<bytes>" for bytes without a name)."""
        return self._core.name

    @property
    def bbox(self) -> Optional[np.ndarray]:
        """float32 (2, 3): the smallest and largest coordinates shown, or None."""
        return self._core.bbox

    @property
    def triangle_count(self) -> int:
        """Triangles the scene shows, every use of a shared part counted."""
        return self._core.triangle_count

    @property
    def segment_count(self) -> int:
        """Line segments the scene shows."""
        return self._core.segment_count

    @property
    def point_count(self) -> int:
        """Points the scene shows."""
        return self._core.point_count

    @property
    def node_counts(self) -> Dict[str, int]:
        """Nodes read, by type name."""
        return dict(self._core.node_counts)

    @property
    def profile(self) -> str:
        return self._core.profile

    @property
    def unit(self) -> str:
        return self._core.unit

    @property
    def cameras(self) -> List[Camera]:
        """Every PerspectiveCamera and OrthographicCamera of the file, in file
        order (an empty list when it has none); the first one shown is the
        file's view (``view="file"``)."""
        return [Camera(*c) for c in self._core.cameras]

    def meshes(self, world: bool = True) -> List[Mesh]:
        """One :class:`Mesh` for every rep with triangles, each time it is shown.

        world: True places the arrays in the scene's coordinates; False keeps
        each rep's own coordinates, with ``mesh.matrix`` placing them.
        """
        return [Mesh(*m) for m in self._core.meshes(world)]

    def lines(self, world: bool = True) -> List[Lines]:
        """One :class:`Lines` for every rep with line segments (line sets,
        edges, text outlines), each time it is shown."""
        return [Lines(*m) for m in self._core.lines(world)]

    def points(self, world: bool = True) -> List[Points]:
        """One :class:`Points` for every rep with points (point sets, markers)."""
        return [Points(*m) for m in self._core.points(world)]

    def save(self, path: Union[str, "os.PathLike[str]"], *, format: Optional[str] = None,
             edges: bool = False, texture_files: bool = False,
             separate_buffer: bool = False) -> List[Message]:
        """Writes the scene as ``zelvrml convert`` does, the format by the
        extension (.wrl, .glb, .gltf, .obj, .stl) or by ``format``.

        edges: VRML also writes the surfaces' edges. texture_files: VRML writes
        textures as image files beside the target. separate_buffer: a .gltf
        writes its buffer beside it as a .bin. The target is replaced only when
        the whole file was written. Returns the messages of the save (also
        logged); raises :class:`SaveError` when it could not be written.
        """
        target = _path(path)
        fmt = format.lower().lstrip(".") if format else FORMATS.get(os.path.splitext(target)[1].lower())
        if fmt not in FORMATS.values():
            raise ValueError(f"cannot tell the format of '{target}' from its extension "
                             f"(.wrl, .glb, .gltf, .obj, .stl; or format=...)")
        if fmt == "gltf" and not target.lower().endswith(".gltf"):
            raise ValueError(f"glTF JSON is written to a name ending in .gltf, not '{target}'")
        if fmt == "glb" and target.lower().endswith(".gltf"):
            raise ValueError(f"binary glTF is not written to a name ending in .gltf: '{target}'")
        if separate_buffer and fmt != "gltf":
            raise ValueError("separate_buffer is for .gltf targets")
        if os.path.isdir(target):
            raise SaveError(f"cannot write '{target}': Is a directory")
        ok, raw, skipped = self._core.save(target, fmt, edges, separate_buffer, texture_files)
        messages = _messages(raw, target)
        if skipped:
            messages.append(Message("warning", 0, target,
                                    f"{skipped} line segments and points left out "
                                    "(STL holds triangles only)"))
        _log(messages)
        if not ok:
            raise SaveError(f"cannot write '{target}': the file could not be written completely")
        return messages

    def render(self, size: Tuple[int, int] = (800, 600), view: str = "iso",
               background: Union[int, str] = 0xFFFFFF, edges: bool = False,
               light_offset: bool = False) -> np.ndarray:
        """Draws the scene: uint8 (height, width, 3) sRGB pixels, rows from the top.

        size: (width, height), 1 to 16384 each. view: "iso", "front", "back",
        "left", "right", "top", "bottom" or "file" (the file's first camera).
        background: 0xRRGGBB or "RRGGBB". edges: also draw the surfaces' edges.
        The scene is lit by its own lights that are on (each lighting the
        whole scene), else by a headlight along the view; light_offset: the
        headlight from a little above and to the left (for thumbnails). The
        same scene and settings always give the same pixels.
        """
        width, height = (int(v) for v in size)
        if view not in _core.VIEWS:
            raise ValueError(f"unknown view '{view}' (use {', '.join(_core.VIEWS)})")
        if isinstance(background, str):
            text = background.lstrip("#")
            if len(text) != 6:
                raise ValueError(f"background must be RRGGBB, not '{background}'")
            background = int(text, 16)
        if not 0 <= int(background) <= 0xFFFFFF:
            raise ValueError("background must be 0xRRGGBB")
        if not (1 <= width <= _core.MAX_RENDER_SIZE and 1 <= height <= _core.MAX_RENDER_SIZE):
            raise ValueError(f"size must be 1 to {_core.MAX_RENDER_SIZE} each, not {size}")
        image, code, reason = self._core.render(width, height, _core.VIEWS[view], int(background),
                                                edges, light_offset)
        if image is None:
            why = reason or _core.RENDER_ERRORS.get(code, code)
            raise RenderError(f"cannot draw '{self.file}': {why}")
        return image

    def close(self) -> None:
        """Releases the reps; the scene's arrays already taken stay valid."""
        self._core.close()

    def __enter__(self) -> "Scene":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __repr__(self):
        return f"<zelvrml.Scene {self.file!r} triangles={self.triangle_count}>"


def load(source: Source, *, profile: str = "lenient", unit: str = "m",
         strict: Optional[bool] = None, name: Optional[str] = None) -> Scene:
    """Loads a VRML 1.0 file (gzip-compressed too) and returns its :class:`Scene`.

    source: a path (str or os.PathLike), the file's bytes (bytes, bytearray,
    memoryview) or a binary file object (read once, to its end).
    profile: "lenient" (the default: what real files add is read or skipped
    with a warning) or "exact" (VRML 1.0 as defined; anything else fails).
    strict: True is profile="exact", False profile="lenient".
    unit: "m" (the default) or "mm": the length unit of the file, as the
    tool's --unit.
    name: for bytes and file objects, the file's path: messages name it, and
    textures and inlines are found beside it (default: the working folder).

    Raises :class:`LoadError` (message, line, file) when the input cannot be
    read or does not load; never crashes on bad input.
    """
    profile = _profile(profile, strict)
    if isinstance(source, (str, os.PathLike)):
        path = _path(source)
        core, raw, omitted, error, line = _core.load_path(path, profile, unit)
        label = path
    else:
        if isinstance(source, (bytes, bytearray, memoryview)):
            data = bytes(source)
        elif hasattr(source, "read"):
            data = source.read()
            if isinstance(data, str):
                raise TypeError("the file object must be opened in binary mode")
            data = bytes(data)
            if name is None and isinstance(getattr(source, "name", None), str):
                name = source.name
        else:
            raise TypeError(f"cannot load from {type(source).__name__}: give a path, bytes "
                            "or a binary file object")
        if name is not None:
            name = _path(name)
        label = name if name is not None else "<bytes>"
        core, raw, omitted, error, line = _core.load_bytes(data, label, name or "", profile, unit)
    messages = _messages(raw, label)
    _log(messages, omitted)
    if core is None:
        # The first error is the cause; the ones after it follow from it.
        first = next((m for m in messages if m.severity == "error" and m.text != "Read was bad"),
                     None)
        if first is not None:
            error, line = first.text, first.line
        if not error:
            error = "the file could not be loaded"
        raise LoadError(error, line, label, messages)
    return Scene(core, messages)


def render(source: Union[Source, Scene], size: Tuple[int, int] = (800, 600), view: str = "iso",
           background: Union[int, str] = 0xFFFFFF, edges: bool = False, *,
           profile: str = "lenient", unit: str = "m", light_offset: bool = False) -> np.ndarray:
    """Draws a file or a :class:`Scene`: uint8 (height, width, 3) pixels.

    size, view, background, edges and light_offset as :meth:`Scene.render`;
    profile and unit as :func:`load` when a file is given.
    """
    if isinstance(source, Scene):
        return source.render(size, view, background, edges, light_offset)
    with load(source, profile=profile, unit=unit) as scene:
        return scene.render(size, view, background, edges, light_offset)


def convert(source: Source, target: Union[str, "os.PathLike[str]"], *, strict: bool = False,
            unit: str = "m", format: Optional[str] = None, edges: bool = False,
            texture_files: bool = False, separate_buffer: bool = False) -> Dict[str, Any]:
    """Loads ``source`` and saves it as ``target``, as ``zelvrml convert``.

    strict: read with the exact profile. unit, format, edges, texture_files
    and separate_buffer as :func:`load` and :meth:`Scene.save`. Returns a
    record: triangles, segments, points and the warnings of load and save.
    Raises :class:`LoadError` or :class:`SaveError`.
    """
    with load(source, strict=strict, unit=unit) as scene:
        saved = scene.save(target, format=format, edges=edges, texture_files=texture_files,
                           separate_buffer=separate_buffer)
        return {
            "triangles": scene.triangle_count,
            "segments": scene.segment_count,
            "points": scene.point_count,
            "warnings": scene.warnings + saved,
        }
