#!/usr/bin/env python3
"""Dragging a staged file out of the search window for real: quorvantel_bridged on Xvfb, a row of
its WebKitGTK search page pressed and dragged with XTEST input onto a GTK window of another
process that takes text/uri-list.   drag_out_test.py <quorvantel_bridged> <quorvantel_xdnd_peer>"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "linux"))
from bridge_client import BridgeClient, end_program, program_output, start_xvfb, wait_for  # noqa: E402

PEER = sys.argv.pop(2)
PROGRAM = sys.argv.pop(1)
GDK_ACTION_COPY = 2


class Peer:
    """The drop target: a window at (x, y) of 200 x 200 that takes copies of files."""

    def __init__(self, env, x, y):
        self.process = subprocess.Popen([PEER, "target", "--at", str(x), str(y)], env=env, stdout=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL, text=True)
        self.lines = []
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def wait_line(self, prefix, timeout=15):
        return wait_for(lambda: any(line.startswith(prefix) for line in list(self.lines)), timeout)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.reader.join(10)
        self.process.stdout.close()


class DragOut(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb, cls.display = start_xvfb("1600x1000x24")
        cls.home = tempfile.mkdtemp(prefix="qv-drag-out-")
        cls.env = dict(os.environ, DISPLAY=cls.display, HOME=cls.home, XDG_DATA_HOME=os.path.join(cls.home, "data"),
                       XDG_STATE_HOME=os.path.join(cls.home, "state"), XDG_CACHE_HOME=os.path.join(cls.home, "cache"),
                       XDG_CONFIG_HOME=os.path.join(cls.home, "config"), XDG_RUNTIME_DIR=cls.home, TMPDIR=cls.home,
                       QV_TEST_BRIDGE=os.path.join(cls.home, "bridge.sock"))
        cls.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        cls.log = open(os.path.join(cls.home, "out.log"), "w")
        cls.process = subprocess.Popen([PROGRAM], env=cls.env, stdout=cls.log, stderr=subprocess.STDOUT)
        cls.bridge = BridgeClient(cls.env["QV_TEST_BRIDGE"], 60)
        source = os.path.join(cls.home, "Downloads", "report.txt")
        os.makedirs(os.path.dirname(source))
        with open(source, "w") as f:
            f.write("quarterly figures\n")
        cls.source = source
        cls.item = cls.value("add_stash_item", {"path": source})
        assert cls.item.get("stagedPath"), cls.item
        # The settings window maps by itself after the start; mapped later it would take the focus
        # from the search window, which then hides as it does on any focus loss.
        def settings_shown():
            return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvantel$"], env=cls.env,
                                  capture_output=True, text=True).stdout.split()
        assert wait_for(settings_shown, 90), program_output(cls.home)
        # Both windows open in the middle of the screen, and with no window manager here to keep
        # the search above, the settings window would take the presses: once it has shown itself
        # and taken the focus it is closed, which only hides it.
        assert wait_for(lambda: cls.bridge.ask({"eval": "return document.hasFocus()", "window": "main"}).get("value"),
                        90), program_output(cls.home)
        assert cls.bridge.ask({"close": "main"})["ok"]
        assert wait_for(lambda: not settings_shown(), 30)
        assert cls.bridge.ask({"cmd": "open_stash_search", "args": {}})["ok"]
        assert wait_for(lambda: cls.eval("return document.querySelectorAll('[role=option]').length === 1"), 90), \
            program_output(cls.home)

    @classmethod
    def tearDownClass(cls):
        cls.bridge.close()
        end_program(cls.process, 10)
        cls.log.close()
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def value(cls, cmd, args):
        answer = cls.bridge.ask({"cmd": cmd, "args": args})
        assert answer["ok"], answer
        return answer.get("value")

    @classmethod
    def eval(cls, body):
        answer = cls.bridge.ask({"eval": body, "window": "stash-search"})
        return answer.get("value") if answer["ok"] else None

    def xdo(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True)

    def row_on_screen(self):
        """The centre of the one row, in screen pixels."""
        wid = wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvantel Search$"],
                                              env=self.env, capture_output=True, text=True).stdout.split())
        self.assertTrue(wid, "the search window never mapped")
        out = subprocess.run(["xwininfo", "-id", wid[0]], env=self.env, capture_output=True, text=True).stdout
        at = {}
        for line in out.splitlines():
            key, _, rest = line.strip().partition(":")
            if key in ("Absolute upper-left X", "Absolute upper-left Y"):
                at[key] = int(rest)
        box = self.eval("const r = document.querySelector('[role=option]').getBoundingClientRect(); "
                        "return [r.left + r.width / 3, r.top + r.height / 2]")
        return at["Absolute upper-left X"] + int(box[0]), at["Absolute upper-left Y"] + int(box[1])

    def stash(self):
        return [(i["id"], i.get("stagedPath"), i.get("path")) for i in self.value("get_stash_items", {})]

    def test_a_row_dragged_onto_another_program_gives_it_a_copy_of_the_staged_file(self):
        before = self.stash()
        staged = self.item["stagedPath"]
        peer = Peer(self.env, 1300, 700)
        try:
            self.assertTrue(peer.wait_line("ready", 60))
            x, y = self.row_on_screen()
            started = False
            # Beside a full parallel run a first press now and then never reaches the page; it is let
            # go and made once more, as the dock's own black-box tests do.
            for attempt in range(3):
                if attempt > 0:
                    self.xdo("mouseup", "1", "sleep", "0.5")
                self.xdo("mousemove", x, y, "sleep", "0.3", "mousedown", "1", "sleep", "0.2")
                # Past the page's threshold, so the page asks for the drag; on once the drag holds the pointer.
                for step in range(1, 6):
                    self.xdo("mousemove", x + 3 * step, y + 3 * step, "sleep", "0.05")
                started = wait_for(lambda: "drag-out: a drag of 1 file(s) from stash-search started" in
                                   program_output(self.home), 20)
                if started:
                    break
            self.assertTrue(started, program_output(self.home))
            for step in range(1, 21):
                self.xdo("mousemove", x + (1400 - x) * step // 20, y + (800 - y) * step // 20, "sleep", "0.05")
            # Held over the peer, moving a little, until it has answered.
            moves = iter(range(1000))

            def hover():
                self.xdo("mousemove", 1405 + next(moves) % 2, 805)
                return peer.wait_line("over", 0.2)
            self.assertTrue(wait_for(hover, 60), peer.lines)
            self.xdo("mouseup", "1")
            self.assertTrue(peer.wait_line("drop", 60), peer.lines)
        finally:
            self.xdo("mouseup", "1")
            peer.stop()
        self.assertIn("drop file://" + staged, peer.lines)
        offers = [int(line.split()[1]) for line in peer.lines if line.startswith("offer ")]
        self.assertEqual(offers, [GDK_ACTION_COPY], peer.lines)
        self.assertTrue(wait_for(lambda: "drag-out: the drag ended (copied)" in program_output(self.home), 30),
                        program_output(self.home))
        self.assertEqual(self.stash(), before)
        with open(staged) as f:
            self.assertEqual(f.read(), "quarterly figures\n")
        # The page's promise settled: its row is no longer marked busy.
        self.assertTrue(wait_for(lambda: self.eval(
            "return !document.querySelector('[role=option] button[disabled]')"), 30))

    def test_only_staged_files_of_the_stash_are_dragged(self):
        other = os.path.join(self.home, "Downloads", "other.txt")
        with open(other, "w") as f:
            f.write("not stashed\n")
        staging = os.path.join(self.home, "data", "com.quorvantel.desktop", "quorvantel")
        loose = os.path.join(staging, "loose.txt")
        with open(loose, "w") as f:
            f.write("in the staging folder, of no item\n")
        cases = [
            (self.source, "drag-out: Path is not a staged stash item: " + self.source),
            (other, "drag-out: Path is not a staged stash item: " + other),
            (loose, "drag-out: Path is not a staged stash item: " + loose),
            (staging + "/../quorvantel/loose.txt", "drag-out: Path is not a staged stash item: " + staging +
             "/../quorvantel/loose.txt"),
            ("/nowhere/at/all", "drag-out: Path is not a staged stash item: /nowhere/at/all"),
        ]
        for path, text in cases:
            with self.subTest(path=path):
                got = self.eval(f"try {{ await window.qvBridge.startDrag([{path!r}]); return 'started' }} "
                                "catch (e) { return String(e) }")
                self.assertEqual(got, text)
        # A staged path with a refused one beside it refuses the whole drag.
        got = self.eval(f"try {{ await window.qvBridge.startDrag([{self.item['stagedPath']!r}, {other!r}]); "
                        "return 'started' } catch (e) { return String(e) }")
        self.assertEqual(got, "drag-out: Path is not a staged stash item: " + other)
        # A staged file asked for with no button held cannot start, and says so at once.
        got = self.eval(f"try {{ await window.qvBridge.startDrag([{self.item['stagedPath']!r}]); return 'started' }} "
                        "catch (e) { return String(e) }")
        self.assertEqual(got, "drag-out: the button is no longer held")


if __name__ == "__main__":
    unittest.main(verbosity=2)
