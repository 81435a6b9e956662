"""The real program for the end-to-end tests: on an Xvfb display of its own, with its own home
and XDG folders, on a private session bus with the accessibility bus in it, and a tray watcher.
A test script calls `rerun_on_private_session` first, then drives the program with a11y_driver
(its windows) and tray_host (its tray)."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import a11y_driver as a11y
import tray_host
from bridge_client import end_program, program_output

APP_DATA = "com.quorvantel.desktop"
# Set in the rerun: the private session's runtime folder, under which every run's files go.
_MARK = "QV_E2E_SESSION"


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


class Session:
    """An X server of its own, a watcher for the tray, and the program under both, in a
    folder of its own (home, XDG folders, log)."""

    def __init__(self, program, home="home"):
        """`home`: the name of the run's home folder (HOME) inside its own folder."""
        self.program = program
        self.home_name = home
        # Both come with scripts/setup --test: their absence is a broken machine, not a skip.
        if shutil.which("Xvfb") is None:
            raise AssertionError("Xvfb is missing: run scripts/setup --test")
        if not a11y.enable_accessibility():
            raise AssertionError("no accessibility bus on the session bus (at-spi2-core): run scripts/setup --test")
        self.home = tempfile.mkdtemp(prefix="run-", dir=os.environ.get(_MARK))
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.display = ":" + self.xvfb.stdout.readline().decode().strip()
        self.xvfb.stdout.close()
        self.watcher = tray_host.Watcher()
        self.process = None
        self.log = None

    def path(self, *parts):
        return os.path.join(self.home, *parts)

    def environment(self):
        env = dict(os.environ, DISPLAY=self.display, HOME=self.path(self.home_name), XDG_DATA_HOME=self.path("data"),
                   XDG_CONFIG_HOME=self.path("config"), XDG_STATE_HOME=self.path("state"),
                   XDG_CACHE_HOME=self.path("cache"), XDG_RUNTIME_DIR=self.path("run"), TMPDIR=self.path("tmp"))
        return a11y.program_environment(env)

    def start(self):
        for sub in (self.home_name, "data", "config", "state", "cache", "run", "tmp"):
            os.makedirs(self.path(sub), exist_ok=True)
        os.chmod(self.path("run"), 0o700)
        self.log = open(self.path("out.log"), "a")
        self.process = subprocess.Popen([self.program], env=self.environment(), stdout=self.log, stderr=subprocess.STDOUT)
        return self.process

    def output(self):
        return program_output(self.home)

    def preferences(self):
        """The saved preferences record, out of its store entry and versioned envelope."""
        saved = read_json(self.path("data", APP_DATA, "preferences.json"))
        return saved and saved.get("payload", {}).get("data")

    def mapped_windows(self, title):
        """The X windows called `title` that are viewable now."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               env=dict(os.environ, DISPLAY=self.display), capture_output=True, text=True)
        return found.stdout.split()

    def stop(self):
        """Ends the program as the session does; its exit code."""
        end_program(self.process, 30)
        self.log.close()
        self.log = None
        return self.process.returncode

    def close(self):
        if self.process is not None:
            end_program(self.process, 30)
        if self.log is not None:
            self.log.close()
        self.watcher.stop()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def on_private_session():
    return _MARK in os.environ


def rerun_on_private_session(script, argv):
    """Runs `script` with `argv` again on a session bus of its own; its exit code. The
    accessibility bus the session starts puts its socket under XDG_RUNTIME_DIR (else under the
    home's cache, which parallel runs would share), so each run gets a runtime folder of its own."""
    runner = shutil.which("dbus-run-session")
    if runner is None:
        raise SystemExit("dbus-run-session is missing: run scripts/setup --test")
    runtime = tempfile.mkdtemp(prefix="qv-e2e-bus-")
    env = dict(os.environ, **{_MARK: runtime}, XDG_RUNTIME_DIR=runtime,
               XDG_CONFIG_HOME=os.path.join(runtime, "config"), XDG_CACHE_HOME=os.path.join(runtime, "cache"))
    env.pop("DISPLAY", None)
    # A process group of its own: whatever a crashed run leaves (X server, program, the buses)
    # ends with it.
    run = subprocess.Popen([runner, "--", sys.executable, os.path.abspath(script), *argv], env=env,
                           process_group=0)
    try:
        return run.wait()
    finally:
        try:
            os.killpg(run.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        shutil.rmtree(runtime, ignore_errors=True)
