#!/usr/bin/env python3
"""The toasts overlay on a desktop without a compositing manager (Xvfb and openbox only), where
the window is drawn opaque and is cut away whole while it lets clicks through. Read from the X
server: a toast shows drawn; once it has left, the screen where the overlay lies shows what lay
there before the program started, and clicks go through; when the next toast comes into sight,
no pixel of the one before shows, from that moment until the new toast is drawn. The pictures
go to the output folder.
    toast_overlay_test.py <quorvantel_bridged> <output folder>"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "linux"))
from bridge_client import BridgeClient, bridged_environment, end_program, listening, program_output, wait_for  # noqa: E402
from composited_desktop import CompositedDesktop  # noqa: E402
from x_sight import Sight  # noqa: E402
import x_shapes  # noqa: E402

PROGRAM = sys.argv.pop(1)
OUTPUT = sys.argv.pop(1)
SCREEN = (1920, 1080)
TITLE = "Quorvantel Notifications"


# The band at the overlay's top where the toasts stack; every card here lies within it.
BAND = 200


def count(picture, test):
    rgb = picture.rgb
    return sum(1 for r, g, b in zip(rgb[0::3], rgb[1::3], rgb[2::3]) if test(r, g, b))


def reddish(r, g, b):
    # The error badge's colour, even faded far towards the white behind it; the info toast and
    # the desktop below hold none.
    return r - max(g, b) > 12


def bluish(r, g, b):
    return b - max(r, g) > 12


def dark(r, g, b):
    return max(r, g, b) < 160


class ToastOverlay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = CompositedDesktop(f"{SCREEN[0]}x{SCREEN[1]}x24", compositing=False)
        cls.sight = Sight(cls.desktop.display)
        cls.home = tempfile.mkdtemp(prefix="qv-toast-overlay-")
        # A grey checkerboard on the root: what the overlay must not hide, and unlike a plain
        # backdrop never the look of a window that is there but undrawn.
        pattern = os.path.join(cls.home, "below.png")
        subprocess.run(["convert", "-size", f"{SCREEN[0]}x{SCREEN[1]}", "pattern:checkerboard", pattern], check=True,
                       timeout=60)
        subprocess.run(["display", "-window", "root", pattern], env=cls.desktop.env, timeout=60, check=False)
        cls.behind = cls.sight.grab(0, 0, *SCREEN)
        cls.socket_path = os.path.join(cls.home, "bridge.sock")
        cls.env = bridged_environment(cls.desktop.env, cls.home, cls.socket_path)
        cls.log = open(os.path.join(cls.home, "out.log"), "w")
        cls.process = subprocess.Popen([PROGRAM], env=cls.env, stdout=cls.log, stderr=subprocess.STDOUT)
        cls.bridge = BridgeClient(cls.socket_path, 60)
        os.makedirs(OUTPUT, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.bridge.close()
        end_program(cls.process, 30)
        cls.log.close()
        cls.sight.close()
        cls.desktop.close()
        shutil.rmtree(cls.home, ignore_errors=True)

    def save(self, name, picture):
        path = os.path.join(OUTPUT, name)
        picture.write_ppm(path + ".ppm")
        subprocess.run(["convert", path + ".ppm", path + ".png"], check=False)
        os.unlink(path + ".ppm")
        return path + ".png"

    def toast(self, kind, title, message=None):
        payload = json.dumps({"kind": kind, "title": title, "message": message})
        answer = self.bridge.ask({"eval": f"await window.qvBridge.emit('dock-notify', {payload}); return 1",
                                  "window": "main"})
        self.assertTrue(answer.get("ok"), answer)

    def shows_what_is_below(self, rect):
        x, y, width, height = rect
        screen = self.sight.grab(*rect)
        return all(screen.pixel(i, j) == self.behind.pixel(x + i, y + j)
                   for j in range(0, height, 2) for i in range(0, width, 2))

    def clicks_go_through(self, wid):
        return x_shapes.rectangles(self.desktop.display, wid, x_shapes.SHAPE_INPUT) == []

    def test_a_leaving_toast_leaves_nothing_behind(self):
        found = wait_for(lambda: self.sight.windows_named(TITLE), 60, 0.01)
        self.assertTrue(found, "the overlay never came\n" + program_output(self.home))
        wid = found[0]
        # Empty from its start: out of sight all the while its page loads.
        seen_empty = []

        def ready():
            if self.sight.in_sight(wid) and not seen_empty:
                seen_empty.append(self.sight.grab(*self.sight.rectangle(wid)))
            return listening(self.bridge.ask, "notifications", "dock-notify")
        self.assertTrue(wait_for(ready, 60, 0.01))
        if seen_empty:
            self.fail(f"the empty overlay was in sight at start-up (see {self.save('start-up', seen_empty[0])})")
        # The toasts are a page's, sent from the settings window.
        self.assertTrue(wait_for(lambda: self.bridge.ask({"eval": "return !!window.qvBridge", "window": "main"})
                                 .get("value"), 60))
        self.assertTrue(wait_for(lambda: not self.sight.in_sight(wid), 30), "the empty overlay is in sight")
        rect = self.sight.rectangle(wid)
        band = (rect[0], rect[1], rect[2], BAND)
        below = {self.behind.pixel(rect[0] + i, rect[1] + j) for j in range(0, 40, 3) for i in range(0, 40, 3)}
        self.assertGreater(len(below), 1, f"no pattern below the overlay: {below}")

        # A first toast of the info kind: the web view's first drawing of a toast can take longer
        # than a toast lives on a busy machine, so this one is not required to show drawn.
        self.toast("info", "Getting ready")
        self.assertTrue(wait_for(lambda: self.sight.in_sight(wid), 30), "the first toast never came into sight")
        self.assertTrue(wait_for(lambda: self.shows_what_is_below(rect), 30, 0.05),
                        f"the overlay still hides the desktop (see {self.save('after-ready', self.sight.grab(*rect))})")

        # An error toast, tall with its message, with the error badge's colour in it.
        self.toast("error", "The first toast, a tall one",
                   "Its message runs over two lines under its title, so its card stands taller than the next one")
        self.assertTrue(wait_for(lambda: self.sight.in_sight(wid), 30), "the error toast never came into sight")
        drawn = wait_for(lambda: (lambda p: p if count(p, reddish) > 20 and count(p, dark) > 100 else None)(
            self.sight.grab(*band)), 30, 0.05)
        self.assertTrue(drawn, f"the error toast was never drawn (see {self.save('first', self.sight.grab(*band))})")
        self.save("first", drawn)

        # It leaves after its time: the screen shows what is below and the mouse goes through.
        self.assertTrue(wait_for(lambda: self.shows_what_is_below(rect), 30, 0.05),
                        f"the overlay still hides the desktop (see {self.save('after-first', self.sight.grab(*rect))})")
        self.assertTrue(self.clicks_go_through(wid))
        self.save("after-first", self.sight.grab(*rect))

        # The next toast, of another kind, a single line: from the moment it comes into sight until
        # it is drawn, every picture of the screen there is read.
        self.toast("info", "The second toast")
        pictures, start = [], time.monotonic()
        while time.monotonic() - start < 60:
            if self.sight.in_sight(wid):
                picture = self.sight.grab(*band)
                pictures.append(picture)
                if count(picture, bluish) > 20 and count(picture, dark) > 20:
                    break
            elif pictures:
                break  # gone again before it was drawn: the check below says so
        self.assertTrue(pictures, "the second toast never came into sight")
        self.save("second-in-sight", pictures[0])
        self.save("second-drawn", pictures[-1])
        stale = [(i, count(p, reddish)) for i, p in enumerate(pictures) if count(p, reddish) > 0]
        if stale:
            self.fail(f"the error toast showed again in {len(stale)} of {len(pictures)} pictures, from the moment "
                      f"the second came into sight: {stale[:5]} (see "
                      f"{self.save('second-stale', pictures[stale[0][0]])})")
        self.assertGreater(count(pictures[-1], bluish), 20,
                           f"the second toast was never drawn (see {self.save('second-drawn', pictures[-1])})")
        self.assertGreater(count(pictures[-1], dark), 20)

        self.assertTrue(wait_for(lambda: self.shows_what_is_below(rect), 30, 0.05),
                        f"the overlay still hides the desktop (see {self.save('after-second', self.sight.grab(*rect))})")
        self.assertTrue(self.clicks_go_through(wid))
        self.save("after-second", self.sight.grab(*rect))


if __name__ == "__main__":
    unittest.main()
