#!/usr/bin/env python3
"""No page window is ever seen blank: quorvantel_bridged on a composited desktop (Xvfb, openbox,
xcompmgr), each page window watched from the X server until it comes into sight (mapped, with a
bounding shape that is not empty, not at opacity 0), and both the window's own picture and the
screen read at that very moment: the card is already drawn in one of them (the compositor may
not have drawn the newest frame yet, and the program may be redrawing its window; a blank window
is blank in both). The settings window and the toasts overlay at start-up, then the search and
the preview windows, each opened twice. The pictures go to the output folder.
    first_frame_test.py <quorvantel_bridged> <output folder>"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "linux"))
from bridge_client import BridgeClient, bridged_environment, end_program, program_output, wait_for  # noqa: E402
from composited_desktop import CompositedDesktop  # noqa: E402
from x_sight import Sight  # noqa: E402

PROGRAM = sys.argv.pop(1)
OUTPUT = sys.argv.pop(1)
SCREEN = (1920, 1080)


def middle_line(picture):
    """Points down the middle of the window: every card covers them from its first frame on (the
    settings card opens from a narrow upright strip)."""
    return [(picture.width // 2, picture.height * (2 + j) // 8) for j in range(5)]


def drawn_share(own):
    """The share of those points the window's own picture draws nearly opaque."""
    points = middle_line(own)
    return sum(1 for x, y in points if own.opacity(x, y) >= 128) / len(points)


def shown_share(own, screen, behind, at):
    """The share of those points where the screen no longer shows what lay behind the window."""
    points = middle_line(own)
    return sum(1 for x, y in points
               if max(abs(a - b) for a, b in zip(screen.pixel(x, y), behind.pixel(at[0] + x, at[1] + y))) > 12
               ) / len(points)


class FirstFrame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = CompositedDesktop(f"{SCREEN[0]}x{SCREEN[1]}x24")
        cls.sight = Sight(cls.desktop.display)
        cls.home = tempfile.mkdtemp(prefix="qv-first-frame-")
        cls.socket_path = os.path.join(cls.home, "bridge.sock")
        cls.env = bridged_environment(cls.desktop.env, cls.home, cls.socket_path)
        cls.log = open(os.path.join(cls.home, "out.log"), "w")
        cls.process = None
        cls.bridge = None
        os.makedirs(OUTPUT, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        if cls.bridge:
            cls.bridge.close()
        if cls.process:
            end_program(cls.process, 30)
        cls.log.close()
        cls.sight.close()
        cls.desktop.close()
        shutil.rmtree(cls.home, ignore_errors=True)

    def connect(self):
        if not self.bridge:
            type(self).bridge = BridgeClient(self.socket_path, 60)
        return self.bridge

    def watch(self, titles, on_sight=lambda title: None, timeout=120):
        """Waits for each window of `titles` to come into sight and reads its own picture and
        the screen where it lies at once: {title: (seconds since the call, rectangle, own
        picture, screen picture, what on_sight gave)}."""
        start, seen = time.monotonic(), {}
        while len(seen) < len(titles) and time.monotonic() - start < timeout:
            for title in titles:
                if title in seen:
                    continue
                for wid in self.sight.windows_named(title):
                    rect = self.sight.rectangle(wid) if self.sight.in_sight(wid) else None
                    if rect:
                        own = self.sight.grab(0, 0, rect[2], rect[3], wid)
                        screen = self.sight.grab(*rect)
                        seen[title] = (time.monotonic() - start, rect, own, screen, on_sight(title))
                        break
            time.sleep(0.005)
        missing = [t for t in titles if t not in seen]
        self.assertFalse(missing, f"never in sight: {missing}\n" + program_output(self.home))
        return seen

    def out_of_sight(self, title):
        return not any(self.sight.in_sight(w) for w in self.sight.windows_named(title))

    def check_card(self, name, seen, behind):
        when, rect, own, screen, _ = seen
        path = os.path.join(OUTPUT, name)
        for picture, suffix in ((own, "-window"), (screen, "-screen")):
            picture.write_ppm(path + suffix + ".ppm")
            subprocess.run(["convert", path + suffix + ".ppm", path + suffix + ".png"], check=False)
            os.unlink(path + suffix + ".ppm")
        print(f"{name}: in sight {when:.2f} s after it was asked for", file=sys.stderr)
        self.assertTrue(own.has_alpha, f"{name} has no see-through visual")
        shares = (drawn_share(own), shown_share(own, screen, behind, rect[:2]))
        self.assertGreaterEqual(max(shares), 0.8, f"{name} came into sight without its card {shares} (see {path}-*.png)")

    def test_every_page_window_comes_into_sight_drawn(self):
        behind = self.sight.grab(0, 0, *SCREEN)
        view_there = "return !!document.querySelector('[data-view=notifications]')"

        def at_sight(title):
            # The overlay draws nothing without a toast: its view must be there as it is mapped.
            if title != "Quorvantel Notifications":
                return None
            return self.connect().ask({"eval": view_there, "window": "notifications"})

        type(self).process = subprocess.Popen([PROGRAM], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        seen = self.watch(["Quorvantel", "Quorvantel Notifications"], at_sight)
        with self.subTest("main"):
            self.check_card("main", seen["Quorvantel"], behind)
        with self.subTest("notifications"):
            answer = seen["Quorvantel Notifications"][4]
            self.assertEqual(answer.get("value"), True, answer)

        bridge = self.connect()
        bridge.ask({"close": "main"})
        self.assertTrue(wait_for(lambda: self.out_of_sight("Quorvantel"), 30))
        hide = "await window.qvBridge.window.hide(); return true"
        # (command, arguments, title, label)
        cases = [
            ("open_stash_search", {}, "Quorvantel Search", "stash-search"),
            ("open_quick_preview", {"itemId": "missing"}, "Quorvantel Preview", "quick-preview"),
        ]
        for command, args, title, label in cases:
            for round_ in ("first", "again"):
                with self.subTest(label, round=round_):
                    behind = self.sight.grab(0, 0, *SCREEN)
                    answer = bridge.ask({"cmd": command, "args": args})
                    self.assertTrue(answer["ok"], answer)
                    self.check_card(f"{label}-{round_}", self.watch([title])[title], behind)
                    self.assertTrue(bridge.ask({"eval": hide, "window": label}).get("ok"))
                    self.assertTrue(wait_for(lambda: self.out_of_sight(title), 30), f"{title} stayed")


if __name__ == "__main__":
    unittest.main()
