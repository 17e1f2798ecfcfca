"""Archive conversion on Dask: a scheduler and workers of the test's own on
127.0.0.1, a worker killed in the middle, resuming with --skip-existing."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

import pytest

from conftest import CORPUS, corpus_files
from zelvrml import batch

PYTHON = sys.executable


def start(args, env, log):
    return subprocess.Popen([PYTHON, "-m"] + args, env=env, stdout=log, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, start_new_session=True)


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGKILL)
    process.wait(timeout=30)


class Cluster:
    """A scheduler and two single-threaded workers without nannies (a killed
    worker stays dead), all on 127.0.0.1."""

    def __init__(self, folder, env):
        self.folder = folder
        self.file = os.path.join(folder, "scheduler.json")
        self.log = open(os.path.join(folder, "cluster.log"), "w")
        self.scheduler = start(["distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                "--port", "0", "--dashboard-address", "127.0.0.1:0",
                                "--scheduler-file", self.file], env, self.log)
        self.address = self._wait_address()
        self.workers = [start(["distributed.cli.dask_worker", "--scheduler-file", self.file,
                               "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny",
                               "--dashboard-address", "127.0.0.1:0", "--death-timeout", "60"],
                              env, self.log)
                        for _ in range(2)]
        self._wait_workers(2)

    def _wait_address(self):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if os.path.exists(self.file):
                try:
                    with open(self.file) as f:
                        return json.load(f)["address"]
                except (ValueError, KeyError):
                    pass
            if self.scheduler.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("the scheduler did not start")

    def _wait_workers(self, count):
        from distributed import Client

        with Client(self.address, timeout=60) as client:
            client.wait_for_workers(count, timeout=60)

    def close(self):
        for p in self.workers + [self.scheduler]:
            stop(p)
        self.log.close()


@pytest.fixture
def cluster(tmp_path, python_env):
    c = Cluster(str(tmp_path), python_env)
    yield c
    c.close()


def expected_outcomes(info):
    """Each corpus input and whether the tool loads it."""
    return {name: info(os.path.join(CORPUS, name))["ok"] for name in corpus_files()}


def run_batch(args, env, **kwargs):
    return subprocess.run([PYTHON, "-m", "zelvrml.batch"] + args, env=env, capture_output=True,
                          text=True, timeout=300, **kwargs)


def read_report(path):
    with open(path) as f:
        return [json.loads(line) for line in f]


def test_the_corpus_on_a_cluster_of_two_workers(corpus, info, cluster, tmp_path, python_env):
    if shutil.which("ss"):
        addresses = listening_addresses([p.pid for p in cluster.workers + [cluster.scheduler]])
        assert addresses and all(a.startswith("127.0.0.1:") for a in addresses), addresses
    outcomes = expected_outcomes(info)
    out, report = tmp_path / "out", tmp_path / "report.jsonl"
    inputs = [os.path.join(corpus, name) for name in outcomes]
    done = run_batch(["--scheduler", cluster.address, "--out-dir", str(out), "--format", "glb",
                      "--report", str(report)] + inputs, python_env)
    assert done.returncode == (0 if all(outcomes.values()) else 1), done.stderr
    records = {os.path.relpath(r["file"], corpus): r for r in read_report(report)}
    assert set(records) == set(outcomes)
    for name, loads in outcomes.items():
        record = records[name]
        assert record["ok"] == loads, record
        # The outputs keep the inputs' paths below the corpus folder.
        target = out / batch.output_name(name, "glb")
        assert record["output"] == str(target)
        assert target.exists() == loads
        if loads:
            assert target.read_bytes()[:4] == b"glTF"
            assert record["triangles"] == info(os.path.join(corpus, name))["triangles"]
        else:
            assert record["error"]


def test_a_worker_killed_in_the_middle(corpus, info, cluster, tmp_path, python_env):
    # Several copies of the corpus (links), so that the batch lasts.
    outcomes = expected_outcomes(info)
    archive = tmp_path / "archive"
    inputs = []
    for copy in range(4):
        for name in outcomes:
            link = archive / f"copy{copy}" / name
            link.parent.mkdir(parents=True, exist_ok=True)
            link.symlink_to(os.path.join(corpus, name))
            inputs.append(str(link))
    out, report = tmp_path / "out", tmp_path / "report.jsonl"
    with open(tmp_path / "list.txt", "w") as f:
        f.write("\n".join(inputs) + "\n")
    process = subprocess.Popen(
        [PYTHON, "-m", "zelvrml.batch", "--scheduler-file", cluster.file, "--files-from",
         str(tmp_path / "list.txt"), "--out-dir", str(out), "--format", "stl", "--report",
         str(report)], env=python_env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and process.poll() is None:
        if report.exists() and len(report.read_text().splitlines()) >= 5:
            break
        time.sleep(0.01)
    assert process.poll() is None, "the batch ended before a worker could be killed"
    os.killpg(cluster.workers[0].pid, signal.SIGKILL)
    _, stderr = process.communicate(timeout=300)
    records = read_report(report)
    assert len(records) == len(inputs), stderr
    assert {r["file"] for r in records} == set(inputs)
    for r in records:
        name = os.path.relpath(r["file"], archive).split(os.sep, 1)[1]
        assert r["ok"] == outcomes[name], r
        assert os.path.exists(r["output"]) == outcomes[name]
    assert process.returncode == (0 if all(outcomes.values()) else 1)


def test_skip_existing_does_no_work_the_second_time(corpus, tmp_path, python_env):
    inputs = [os.path.join(corpus, "real", n) for n in sorted(os.listdir(os.path.join(corpus, "real")))
              if n.endswith(".wrl")][:6]
    out, report = tmp_path / "out", tmp_path / "report.jsonl"
    args = ["--workers", "2", "--out-dir", str(out), "--format", "obj", "--report", str(report)]
    first = run_batch(args + inputs, python_env)
    assert first.returncode == 0, first.stderr
    written = {p: p.stat().st_mtime_ns for p in out.rglob("*")}
    assert len(written) >= 2 * len(inputs)  # each .obj with its .mtl
    second = run_batch(args + ["--skip-existing"] + inputs, python_env)
    assert second.returncode == 0, second.stderr
    records = read_report(report)
    assert len(records) == 2 * len(inputs)
    assert all(r["skipped"] and r["ok"] for r in records[len(inputs):])
    assert {p: p.stat().st_mtime_ns for p in out.rglob("*")} == written
    assert "0 converted, 6 skipped, 0 failed" in second.stderr


@pytest.mark.parametrize("inputs, base, message", [
    (["a/x.wrl", "b/x.wrl"], None, None),
    (["a/x.wrl", "a/x.wrl.gz"], None, "would both be written"),
    (["a/x.wrl", "a/x.wrz"], None, "would both be written"),
    (["a/x.wrz", "a/y.wrl.gz", "a/b/z.WRL"], None, None),
    (["a/x.wrl", "b/y.wrl"], "a", "not inside"),
    ([], None, "no input"),
])
def test_plan_keeps_relative_paths_inside_the_out_dir(tmp_path, monkeypatch, inputs, base,
                                                      message):
    monkeypatch.chdir(tmp_path)
    if message:
        with pytest.raises(batch.UsageError, match=message):
            batch.plan(inputs, "out", "glb", base)
        return
    jobs = batch.plan(inputs, "out", "glb", base)
    outputs = [j["output"] for j in jobs]
    assert len(set(outputs)) == len(inputs)
    for given, job in zip(inputs, jobs):
        assert job["file"] == given
        assert job["output"].startswith(str(tmp_path / "out") + os.sep)
        assert job["output"].endswith(os.sep + batch.output_name(os.path.basename(given), "glb"))
        assert not job["output"].endswith((".wrz.glb", ".gz.glb", ".wrl.glb", ".WRL.glb"))
    if inputs == ["a/x.wrl", "b/x.wrl"]:
        assert outputs == [str(tmp_path / "out" / "a" / "x.glb"), str(tmp_path / "out" / "b" / "x.glb")]


def test_usage_errors(tmp_path, python_env):
    out = ["--out-dir", str(tmp_path)]
    for args in (out, out + ["--workers", "0", "x"], out + ["--format", "png", "x"],
                 out + ["--scheduler", "tcp://127.0.0.1:1", "--scheduler-file", "f", "x"],
                 out + ["--scheduler", "tls://127.0.0.1:1", "--tls-cert", "c", "x"]):
        assert run_batch(args, python_env).returncode == 2


def system_tool(args):
    """Output of a system tool, run without the sanitizer runtimes that a
    sanitized build preloads into the interpreter."""
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    return subprocess.run(args, capture_output=True, text=True, env=env, timeout=60).stdout


def listening_addresses(pids):
    out = system_tool(["ss", "-ltnpH"])
    return sorted(line.split()[3] for line in out.splitlines()
                  if any(f"pid={p}," in line for p in pids))


def process_tree(pid):
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo += [int(c) for c in system_tool(["pgrep", "-P", str(p)]).split()]
    return found


@pytest.mark.skipif(not (shutil.which("ss") and shutil.which("pgrep")),
                    reason="no ss or pgrep to list listening sockets")
def test_the_local_cluster_listens_on_the_loopback_only(python_env):
    # The batch's own local cluster, in a process of its own as the batch runs it.
    holder = subprocess.Popen(
        [PYTHON, "-c", "from zelvrml.batch import _start_cluster\n"
         "from distributed import Client\n"
         "cluster = _start_cluster(2)\n"
         "client = Client(cluster)\n"
         "client.wait_for_workers(2)\n"
         "print('ready', flush=True)\n"
         "input()\n"
         "client.close()\n"
         "cluster.close()\n"],
        env=python_env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
        start_new_session=True)
    try:
        assert holder.stdout.readline().strip() == "ready"
        addresses = listening_addresses(process_tree(holder.pid))
    finally:
        holder.stdin.close()
        try:
            holder.wait(timeout=60)
        except subprocess.TimeoutExpired:
            stop(holder)
    assert len(addresses) >= 3  # the scheduler and two workers at least
    assert all(a.startswith("127.0.0.1:") for a in addresses), addresses
