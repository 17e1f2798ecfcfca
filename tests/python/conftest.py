"""Shared fixtures of the Python tests: the corpus beside the checkout and the
zelvrml tool of the same build (ZELVRML_TOOL), whose `info --json` the module
is checked against."""

import json
import os
import shutil
import subprocess

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CORPUS = os.path.abspath(os.path.join(ROOT, "..", "shared", "corpus"))
EXAMPLES = os.path.join(ROOT, "examples")


def corpus_files():
    """Every VRML file of the corpus, by its path relative to the corpus."""
    found = []
    for folder in ("real", "gzip"):
        base = os.path.join(CORPUS, folder)
        if os.path.isdir(base):
            found += [f"{folder}/{n}" for n in sorted(os.listdir(base))
                      if n.endswith((".wrl", ".wrl.gz", ".wrz"))]
    return found


@pytest.fixture
def corpus():
    if not os.path.isdir(CORPUS):
        pytest.skip(f"the corpus is not at {CORPUS}")
    return CORPUS


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("ZELVRML_TOOL") or shutil.which("zelvrml")
    if not path or not os.path.exists(path):
        pytest.skip("no zelvrml tool (set ZELVRML_TOOL)")
    return path


@pytest.fixture(scope="session")
def info(tool):
    """`zelvrml info --json` of one file (lenient profile, metres)."""

    def run(path):
        done = subprocess.run([tool, "info", "--json", path], capture_output=True, text=True)
        return json.loads(done.stdout.splitlines()[0])

    return run


@pytest.fixture
def python_env():
    """The environment that lets child interpreters import this build's module."""
    import zelvrml

    env = dict(os.environ)
    tree = os.path.dirname(os.path.dirname(os.path.abspath(zelvrml.__file__)))
    env["PYTHONPATH"] = os.pathsep.join([tree] + [p for p in [env.get("PYTHONPATH")] if p])
    return env
