"""How long a scene's meshes take to reach numpy, against the load itself.

    PYTHONPATH=build/release/python /usr/bin/python3 python/bench/arrays.py FILE... [--repeat N]

For each file: the median over N runs of zelvrml.load (the library's load
and the walk of the scene) and of scene.meshes() (every triangle into numpy
arrays), and their ratio (load + meshes) / load.
"""

import argparse
import statistics
import time

import zelvrml


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("files", nargs="+")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    for path in args.files:
        loads, arrays = [], []
        triangles = 0
        for _ in range(args.repeat):
            start = time.perf_counter()
            scene = zelvrml.load(path)
            loaded = time.perf_counter()
            meshes = scene.meshes()
            done = time.perf_counter()
            triangles = sum(len(m.indices) for m in meshes)
            loads.append(loaded - start)
            arrays.append(done - loaded)
            del meshes
            scene.close()
        load, mesh = statistics.median(loads), statistics.median(arrays)
        print(f"{path}: load {load:.3f} s, meshes {mesh:.3f} s, {triangles} triangles, "
              f"(load + meshes) / load = {(load + mesh) / load:.3f}")


if __name__ == "__main__":
    main()
