#!/usr/bin/env python3
"""The search and preview windows made ahead: quorvantel_bridged on a composited desktop (Xvfb,
openbox, xcompmgr). Once the settings window is in sight the program makes both pages, hidden;
they stay out of sight (never mapped) with their views rendered until they are asked for, all
pages share one web process, and opening them shows what the stash holds now (an item added
after the pages were made), the preview the item asked for. A search closed by its button is made
again at once, hidden, with a fresh page.
    made_ahead_test.py <quorvantel_bridged>"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "linux"))
from bridge_client import BridgeClient, bridged_environment, end_program, program_output, wait_for  # noqa: E402
from composited_desktop import CompositedDesktop  # noqa: E402
from x_sight import Sight  # noqa: E402

PROGRAM = sys.argv.pop(1)
SEARCH, PREVIEW = "Quorvantel Search", "Quorvantel Preview"
# The view is on the page (the preview, given no item yet, waits with its loading state).
RENDERED = "return !!document.querySelector('[data-view]')"
ROWS = "return [...document.querySelectorAll('[data-view=search] [role=option]')].map((r) => r.getAttribute('aria-label'))"
CLOSE = "document.querySelector('[data-view=search] button[aria-label=Close]').click(); return true"
# The page has painted: its first contentful paint is recorded.
PAINTED = "return performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint')"
TITLE = "return document.querySelector('[data-view=preview] [data-title]')?.textContent ?? ''"
# The search card's opening motion: its play state and where it stands (ms), or null once it has
# played to its end.
REVEAL = ("const a = document.querySelector('.qv-notch-reveal')?.getAnimations()[0]; "
          "return a ? [a.playState, a.currentTime] : null")
# Without a GPU the shell turns the motion off: drawn in software it cannot run smoothly.
SOFTWARE = not glob.glob("/dev/dri/renderD*")
REVEAL_PLAYS = ("const a = document.querySelector('.qv-notch-reveal')?.getAnimations()[0]; "
                "return !a || a.playState === 'running'")


class MadeAhead(unittest.TestCase):
    def setUp(self):
        self.desktop = CompositedDesktop("1600x1000x24")
        self.addCleanup(self.desktop.close)
        self.sight = Sight(self.desktop.display)
        self.addCleanup(self.sight.close)
        self.home = tempfile.mkdtemp(prefix="qv-made-ahead-")
        self.addCleanup(shutil.rmtree, self.home, True)
        socket_path = os.path.join(self.home, "bridge.sock")
        env = bridged_environment(self.desktop.env, self.home, socket_path)
        log = open(os.path.join(self.home, "out.log"), "w")
        self.addCleanup(log.close)
        self.process = subprocess.Popen([PROGRAM], env=env, stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(end_program, self.process, 30)
        self.bridge = BridgeClient(socket_path, 90)
        self.addCleanup(self.bridge.close)

    def ask(self, request):
        answer = self.bridge.ask(request)
        self.assertTrue(answer.get("ok"), (request, answer, program_output(self.home)[-3000:]))
        return answer.get("value")

    def page_true(self, label, body, timeout=120):
        return wait_for(lambda: self.bridge.ask({"eval": body, "window": label}).get("value") is True, timeout, 0.25)

    def in_sight(self, title):
        return any(self.sight.in_sight(w) for w in self.sight.windows_named(title))

    def web_processes(self):
        out = subprocess.run(["pgrep", "-P", str(self.process.pid)], capture_output=True, text=True).stdout.split()
        names = []
        for pid in out:
            try:
                with open(f"/proc/{pid}/comm") as f:
                    names.append(f.read().strip())
            except OSError:
                pass
        return [n for n in names if n.startswith("WebKitWebProces")]

    def test_pages_made_ahead_stay_hidden_and_open_with_what_is_there_now(self):
        self.assertTrue(wait_for(lambda: self.in_sight("Quorvantel"), 120), program_output(self.home)[-3000:])
        # Made after the settings page drew, and loaded while hidden.
        self.assertTrue(wait_for(lambda: {"stash-search", "quick-preview"} <= set(
            w["label"] for w in self.ask({"windows": True})), 60), self.ask({"windows": True}))
        for label in ("stash-search", "quick-preview"):
            self.assertTrue(self.page_true(label, RENDERED), f"{label} never rendered its view")
        # Each page draws its first frame out of sight, and its window is unmapped again after;
        # it is never in sight meanwhile (looked at each time the state is).
        seen = set()

        def drawn_ahead_and_unmapped():
            seen.update(title for title in (SEARCH, PREVIEW) if self.in_sight(title))
            mapped = any(self.sight.viewable(w) for title in (SEARCH, PREVIEW) for w in self.sight.windows_named(title))
            return not mapped and all(self.page_true(label, PAINTED, 0) for label in ("stash-search", "quick-preview"))

        self.assertTrue(wait_for(drawn_ahead_and_unmapped, 120, 0.005), program_output(self.home)[-3000:])
        self.assertEqual(seen, set(), "in sight before they were asked for")
        # Drawn without taking the focus from the settings window.
        active = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=self.desktop.env,
                                capture_output=True, text=True).stdout.strip()
        self.assertEqual(active, "Quorvantel")
        shown = {w["label"]: w["visible"] for w in self.ask({"windows": True})}
        self.assertEqual((shown["stash-search"], shown["quick-preview"]), (False, False), shown)
        # Every page in one web process.
        self.assertEqual(len(self.web_processes()), 1, self.web_processes())

        # Stashed after the pages were made.
        self.ask({"cmd": "add_text_to_stash", "args": {"content": "Harbour timetable, the late ferries\n"}})
        item = self.ask({"cmd": "get_stash_items"})[-1]

        # The card's opening motion waits at its start while the page is drawn out of sight, and
        # plays once the window is in sight; drawn in software there is none.
        self.assertEqual(self.ask({"eval": REVEAL, "window": "stash-search"}), None if SOFTWARE else ["paused", 0])
        self.ask({"cmd": "open_stash_search"})
        self.assertTrue(wait_for(lambda: self.in_sight(SEARCH), 30), program_output(self.home)[-3000:])
        self.assertIn(item["name"], self.ask({"eval": ROWS, "window": "stash-search"}))
        if SOFTWARE:
            self.assertIsNone(self.ask({"eval": REVEAL, "window": "stash-search"}))
        else:
            self.assertTrue(self.page_true("stash-search", REVEAL_PLAYS, 30),
                            self.ask({"eval": REVEAL, "window": "stash-search"}))

        # Its close button ends the page; a fresh one is made at once, hidden, for the next open.
        self.ask({"eval": "window.qvOldPage = true; return true", "window": "stash-search"})
        self.ask({"eval": CLOSE, "window": "stash-search"})
        self.assertTrue(wait_for(lambda: not self.in_sight(SEARCH), 30), "the search stayed in sight")
        self.assertTrue(self.page_true("stash-search", "return window.qvOldPage === undefined && " + RENDERED[7:]),
                        "no fresh search page was made after the close")
        self.assertFalse({w["label"]: w["visible"] for w in self.ask({"windows": True})}["stash-search"])
        self.ask({"cmd": "open_stash_search"})
        self.assertTrue(wait_for(lambda: self.in_sight(SEARCH), 30), program_output(self.home)[-3000:])
        self.assertIn(item["name"], self.ask({"eval": ROWS, "window": "stash-search"}))

        self.ask({"cmd": "open_quick_preview", "args": {"itemId": item["id"]}, "window": "main"})
        self.assertTrue(wait_for(lambda: self.in_sight(PREVIEW), 30), program_output(self.home)[-3000:])
        # Shown once it shows the item: not the empty page it was made with.
        self.assertEqual(self.ask({"eval": TITLE, "window": "quick-preview"}), item["name"])
        self.assertIsNone(self.process.poll(), program_output(self.home)[-3000:])

if __name__ == "__main__":
    unittest.main()
