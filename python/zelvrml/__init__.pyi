"""Read VRML 1.0 files into numpy arrays, convert and draw them (ZelVisVRML)."""

import os
from typing import Any, BinaryIO, Dict, List, NamedTuple, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

PathLike = Union[str, "os.PathLike[str]"]
Source = Union[PathLike, bytes, bytearray, memoryview, BinaryIO]

__version__: str

#: Target extensions and the format each one writes.
FORMATS: Dict[str, str]
#: The views a render may take ("file": the file's first camera).
VIEWS: Tuple[str, ...]

class Message(NamedTuple):
    """One message of the library."""
    severity: str  # "error" or "warning"
    line: int  # the input's line, 0 when none
    file: str
    text: str

class Error(Exception):
    """Base of the module's errors."""

class LoadError(Error):
    """A file that could not be read or loaded."""
    message: str
    line: int
    file: str
    messages: List[Message]
    def __init__(self, message: str, line: int = ..., file: str = ...,
                 messages: Any = ...) -> None: ...

class SaveError(Error, OSError):
    """A target that could not be written (the target is left as it was)."""

class RenderError(Error):
    """A scene that could not be drawn."""

class Mesh:
    """The triangles of one rep where the scene shows it."""
    positions: npt.NDArray[np.float32]  # (N, 3)
    normals: npt.NDArray[np.float32]  # (N, 3), unit length
    indices: npt.NDArray[np.uint32]  # (T, 3), counterclockwise
    colors: npt.NDArray[np.uint8]  # (N, 4) RGBA: the vertices' own, else their face's
    uvs: Optional[npt.NDArray[np.float32]]  # (N, 2) VRML's s, t; None when no face has any
    name: Optional[str]  # DEF name of the shape's node
    material: Optional[str]  # DEF name of its Material
    matrix: npt.NDArray[np.float64]  # (4, 4): rep coordinates to the scene's, p' = M @ [p, 1]

class Lines:
    """The line segments of one rep (line sets, edges, text outlines)."""
    segments: npt.NDArray[np.float32]  # (S, 2, 3)
    colors: npt.NDArray[np.uint8]  # (S, 2, 4)
    name: Optional[str]
    material: Optional[str]
    matrix: npt.NDArray[np.float64]

class Points:
    """The points of one rep (point sets, markers)."""
    positions: npt.NDArray[np.float32]  # (P, 3)
    colors: npt.NDArray[np.uint8]  # (P, 4)
    name: Optional[str]
    material: Optional[str]
    matrix: npt.NDArray[np.float64]

class Camera(NamedTuple):
    """A camera of the file in the scene's coordinates."""
    perspective: bool
    position: Tuple[float, float, float]
    direction: Tuple[float, float, float]
    up: Tuple[float, float, float]
    height_angle: float  # perspective: vertical field of view, radians
    height: float  # orthographic: visible height
    name: Optional[str] = ...  # its DEF name
    shown: bool = ...  # False: a camera of a Switch's list that it does not show

class Scene:
    """A loaded file; coordinates in the file's own length unit."""
    warnings: List[Message]
    @property
    def file(self) -> str:
        """The name the scene was loaded from ("<bytes>" for bytes without a name)."""
    @property
    def bbox(self) -> Optional[npt.NDArray[np.float32]]:
        """(2, 3) smallest and largest coordinates shown, None for an empty scene."""
    @property
    def triangle_count(self) -> int:
        """Triangles shown, every use of a shared part counted."""
    @property
    def segment_count(self) -> int:
        """Line segments shown."""
    @property
    def point_count(self) -> int:
        """Points shown."""
    @property
    def node_counts(self) -> Dict[str, int]:
        """Nodes read, by type name."""
    @property
    def profile(self) -> str:
        """"lenient" or "exact": the profile the scene was read with."""
    @property
    def unit(self) -> str:
        """"m" or "mm": the length unit the scene was read with."""
    @property
    def cameras(self) -> List[Camera]:
        """Every camera of the file, in file order; the first shown is the file's view."""
    def meshes(self, world: bool = ...) -> List[Mesh]:
        """One Mesh for every rep with triangles, each time it is shown; world=False
        keeps each rep's own coordinates (mesh.matrix places them)."""
    def lines(self, world: bool = ...) -> List[Lines]:
        """One Lines for every rep with line segments, each time it is shown."""
    def points(self, world: bool = ...) -> List[Points]:
        """One Points for every rep with points, each time it is shown."""
    def save(self, path: PathLike, *, format: Optional[str] = ..., edges: bool = ...,
             texture_files: bool = ..., separate_buffer: bool = ...) -> List[Message]:
        """Writes the scene, the format by the extension (.wrl .glb .gltf .obj .stl) or
        `format`; raises SaveError when it cannot be written (the target is kept)."""
    def render(self, size: Tuple[int, int] = ..., view: str = ...,
               background: Union[int, str] = ..., edges: bool = ...,
               light_offset: bool = ...) -> npt.NDArray[np.uint8]:
        """Draws the scene: (height, width, 3) sRGB pixels; deterministic. Lit by
        the scene's own lights that are on, else by a headlight (light_offset: from
        a little above and to the left)."""
    def close(self) -> None:
        """Releases the reps; arrays already taken stay valid."""
    def __enter__(self) -> "Scene": ...
    def __exit__(self, *exc: Any) -> None: ...

def load(source: Source, *, profile: str = ..., unit: str = ..., strict: Optional[bool] = ...,
         name: Optional[str] = ...) -> Scene:
    """Loads a VRML 1.0 file (gzip-compressed too) from a path, bytes or a binary file.

    profile: "lenient" (default) or "exact"; strict=True is profile="exact".
    unit: "m" (default) or "mm", the file's length unit. name: for bytes and
    file objects, the file's path (messages; textures and inlines beside it).
    Raises LoadError (message, line, file).
    """

def render(source: Union[Source, Scene], size: Tuple[int, int] = ..., view: str = ...,
           background: Union[int, str] = ..., edges: bool = ..., *, profile: str = ...,
           unit: str = ..., light_offset: bool = ...) -> npt.NDArray[np.uint8]:
    """Draws a file or a Scene: (height, width, 3) uint8 pixels.

    view: iso, front, back, left, right, top, bottom or file (the file's camera).
    """

def convert(source: Source, target: PathLike, *, strict: bool = ..., unit: str = ...,
            format: Optional[str] = ..., edges: bool = ..., texture_files: bool = ...,
            separate_buffer: bool = ...) -> Dict[str, Any]:
    """Loads `source` and saves it as `target`, as `zelvrml convert`; returns a record
    (triangles, segments, points, warnings). Raises LoadError or SaveError."""
