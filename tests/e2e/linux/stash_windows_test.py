#!/usr/bin/env python3
"""The stash's own windows end to end: the program with its test bridge (quorvantel_bridged) on
an Xvfb display of its own, on a private session bus, with a stash filled the user's way (files
dropped on the dock by a foreign XDND peer), driven through the accessibility tree and xdotool.
StashWindows opens the search and preview windows through the bridge as the dock would;
DockRoute opens them through the dock itself, with the user's click and key. The bridge reads
the pages and waits for state.
    stash_windows_test.py <quorvantel_bridged> <xdnd_peer> <dock_spots> [unittest arguments]"""
import http.server
import json
import os
import queue
import re
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "linux"))
import a11y_driver as a11y  # noqa: E402
import product_session  # noqa: E402
import x_shapes  # noqa: E402
from bridge_client import BridgeClient, listening  # noqa: E402

PROGRAM = sys.argv.pop(1)
PEER = sys.argv.pop(1)
SPOTS = sys.argv.pop(1)
NOTIFICATIONS = "Quorvantel Notifications"


class Session(product_session.Session):
    """The product session with the test bridge's socket in the program's folder."""

    def environment(self):
        return dict(super().environment(), QV_TEST_BRIDGE=self.path("bridge.sock"))

    def start(self):
        if os.path.exists(self.path("bridge.sock")):
            os.unlink(self.path("bridge.sock"))
        return super().start()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                              text=True, timeout=60)

    def geometry(self, wid):
        out = subprocess.run(["xwininfo", "-id", wid], env=dict(os.environ, DISPLAY=self.display),
                             capture_output=True, text=True).stdout
        fields = {}
        for line in out.splitlines():
            key, _, rest = line.strip().partition(":")
            if key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                fields[key] = int(rest)
        return fields

    def stash(self):
        """The items the saved stash lists, read as any reader of the file would."""
        saved = product_session.read_json(self.path("data", product_session.APP_DATA, "stash.json"))
        return (saved or {}).get("payload", {}).get("data") or []

    def history_text(self):
        try:
            with open(self.path("data", product_session.APP_DATA, "notifications.json")) as f:
                return f.read()
        except OSError:
            return ""


def all_texts(root):
    """Every text under `root` that has one, whatever the node's role."""
    return [a11y.text(n).strip() for n in a11y.find_all(root) if "Text" in a11y.interfaces(n)]


def shows_text(root, want, timeout=30):
    """True once a text under `root` passes `want`."""
    return bool(a11y.wait_for(lambda: [t for t in all_texts(root) if want(t)], timeout, 0.25))


def search_rows(listbox):
    """The names of the search list's rows in sight, sorted."""
    return sorted(a11y.name(n) for n in a11y.find_all(listbox, "list item", only_showing=True)) or sorted(
        a11y.name(n) for n in a11y.find_all(listbox, "option", only_showing=True))


def rows_become(listbox, want, timeout=20):
    """True once the list shows as many rows as `want`, each name of `want` in one of them."""
    def matches():
        rows = search_rows(listbox)
        return len(rows) == len(want) and all(any(a in r for r in rows) for a in want)
    return bool(a11y.wait_for(matches, timeout))


class Peer:
    """The foreign drag source: its lines read as they come."""

    def __init__(self, display, uris):
        self.process = subprocess.Popen([PEER, "source", "--at", "100", "100", "--uris", *uris],
                                        env=dict(os.environ, DISPLAY=display), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def wait_line(self, prefix, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                line = self.lines.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                break
            if line.startswith(prefix):
                return line
        return None

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


class Requests(http.server.BaseHTTPRequestHandler):
    seen = []

    def do_GET(self):  # noqa: N802 (the library's name)
        Requests.seen.append(self.path)
        self.send_response(200)
        self.end_headers()

    do_POST = do_GET

    def log_message(self, *args):
        pass


# Blank lines, CRLF line ends, a line far longer than a piece, astral and right-to-left text.
LONG_TEXT = "\n".join("" if i % 9 == 0 else f"{i}\tentry {'word ' * (i % 37)}{chr(13) if i % 13 == 0 else ''}"
                      for i in range(900)) + "\n" + "long-" * 6000 + "\nlast \U0001F600 \u05D0\u05D1 line\n\n"

# The preview's text against the same text as one text node in a block styled alike.
AS_ONE_TEXT = """const text = %s;
const pre = document.querySelector('main pre[data-text]');
const ref = pre.cloneNode(false);
ref.textContent = text;
pre.after(ref);
const selected = (node) => { getSelection().selectAllChildren(node); const s = getSelection().toString(); getSelection().removeAllRanges(); return s; };
const same = selected(pre) === selected(ref);
for (const piece of pre.children) piece.style.contentVisibility = 'visible';
const height = pre.scrollHeight === ref.scrollHeight;
ref.remove();
return {text: pre.textContent === text, selected: same, height};"""


class StashCase(unittest.TestCase):
    """The program with a test bridge, the pill in sight, and the helpers both test classes share."""

    def setUp(self):
        self.session = Session(PROGRAM)
        self.addCleanup(self.session.close)
        self.incoming = self.session.path("incoming")
        os.makedirs(self.incoming)
        self.start()
        # The pill stays in sight, so files can be dropped on it; nothing springs while it is driven.
        prefs = self.value("get_preferences")
        prefs["dropZone"]["hideBehavior"] = "peek"
        prefs["general"]["reducedMotion"] = True
        self.value("update_preferences", {"prefs": prefs}, "main")

    def start(self):
        self.process = self.session.start()
        self.bridge = BridgeClient(self.session.path("bridge.sock"), 90)
        self.addCleanup(self.bridge.close)
        # The accessibility bus knows a program by its file name.
        self.app = a11y.App(os.path.basename(PROGRAM), timeout=90)

    def restart(self, meanwhile):
        self.bridge.close()
        self.assertEqual(self.session.stop(), 0, self.session.output())
        meanwhile()
        self.start()

    def value(self, cmd, args=None, window=None):
        request = {"cmd": cmd, "args": args or {}}
        if window:
            request["window"] = window
        answer = self.bridge.ask(request)
        self.assertTrue(answer["ok"], answer)
        return answer.get("value")

    def page(self, body, window="main"):
        answer = self.bridge.ask({"eval": body, "window": window})
        self.assertTrue(answer["ok"], answer)
        return answer.get("value")

    def wait_page(self, window):
        ready = "return !!(window.qvBridge && document.readyState === 'complete')"
        self.assertTrue(a11y.wait_for(lambda: self.bridge.ask({"eval": ready, "window": window}).get("value"), 60),
                        self.session.output())

    def assert_running(self):
        self.assertIsNone(self.process.poll(), self.session.output())

    def window_id(self, title, timeout=30):
        found = a11y.wait_for(lambda: self.session.mapped_windows(title), timeout)
        self.assertTrue(found, f"{title} never mapped:\n" + self.session.output())
        return found[0]

    def drop(self, *names):
        """Drops the files of `incoming` on the dock's pill from a foreign peer, and waits until the
        stash lists them; the stash's items by name."""
        wid = self.window_id("QuorvantelDock")
        g = self.session.geometry(wid)
        to_x, to_y = g["Absolute upper-left X"] + g["Width"] // 2, g["Absolute upper-left Y"] + g["Height"] // 2
        peer = Peer(self.session.display, ["file://" + os.path.join(self.incoming, n) for n in names])
        self.addCleanup(peer.close)
        self.assertTrue(peer.wait_line("ready", 30))
        steps = ["mousemove", "150", "150", "mousedown", "1"]
        for i in range(1, 9):
            steps += ["mousemove", str(150 + (to_x - 150) * i // 8), str(150 + (to_y - 150) * i // 8), "sleep", "0.05"]
        self.assertEqual(self.session.xdotool(*steps).returncode, 0)
        # Held over the pill, nudged as a hand would, until the dock's answer that it takes the
        # files reached the source (on a loaded machine that takes a while); then let go.
        deadline = time.monotonic() + 30
        nudge = 0
        while not peer.wait_line("accepted ", 0.2):
            self.assertLess(time.monotonic(), deadline, "the dock never answered the drag")
            nudge += 1
            d = 3 if nudge % 2 else 0
            self.session.xdotool("mousemove", str(to_x + d), str(to_y + d))
        self.assertEqual(self.session.xdotool("mouseup", "1").returncode, 0)
        end = peer.wait_line("drag-end ", 30)
        self.assertTrue(end and end.startswith("drag-end success "), end)
        listed = a11y.wait_for(lambda: (lambda items: items if {i["name"] for i in items} >= set(names) else None)(
            self.session.stash()), 30)
        self.assertTrue(listed, self.session.stash())
        # Stashed the user's way: moved in, the sources gone.
        for name in names:
            self.assertFalse(os.path.exists(os.path.join(self.incoming, name)))
        return {i["name"]: i for i in listed}

    def write(self, name, content):
        with open(os.path.join(self.incoming, name), "wb") as f:
            f.write(content)

    def drop_preview_files(self, *more):
        """Stashes report.html, whose page reaches for a local HTTP server in every way it can
        (Requests.seen lists what reached it), notes.txt, text that looks like markup, and the
        files named in `more`, already written."""
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Requests)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        outside = f"http://127.0.0.1:{server.server_address[1]}"
        Requests.seen = []
        html = f"""<!doctype html><html><head><link rel="stylesheet" href="{outside}/style.css">
            <script src="{outside}/script.js"></script>
            <script>fetch("{outside}/fetch"); window.open("{outside}/open"); new Image().src = "{outside}/beacon";</script>
            </head><body><p>Harbour report seven</p><img src="{outside}/image.png" alt="">
            <form action="{outside}/form" method="post"><input name="q" value="1"></form>
            <script>document.forms[0].submit()</script><a href="{outside}/link">a link</a>
            <iframe src="{outside}/frame"></iframe></body></html>"""
        self.write("report.html", html.encode())
        self.write("notes.txt", b"<b>plain words</b> for the preview\n")
        return self.drop("report.html", "notes.txt", *more)

    def escape_hides(self, title, wid=None):
        """Escape in the window `title` (given the focus first when `wid` is given) unmaps it."""
        if wid:
            self.session.xdotool("windowfocus", "--sync", wid)
        self.session.xdotool("key", "Escape")
        return a11y.wait_for(lambda: not self.session.mapped_windows(title), 20)


class StashWindows(StashCase):
    def test_convert_from_the_convert_tab_and_the_toasts_overlay(self):
        subprocess.run(["convert", "-size", "160x120", "plasma:fractal", "-seed", "7",
                        os.path.join(self.incoming, "photo.png")], check=True, capture_output=True)
        png = self.drop("photo.png")["photo.png"]
        self.wait_page("notifications")
        overlay = self.window_id(NOTIFICATIONS)

        def shapes():
            return x_shapes.input_and_bounding(self.session.display, overlay)

        # No toast: every click goes through (and, with no compositor here, nothing is drawn).
        self.assertTrue(a11y.wait_for(lambda: shapes() == ([], []), 20), shapes())
        notifications = self.app.window(NOTIFICATIONS)

        # A page's toast shows, and stays out of the history.
        page_toast = "Only on screen 41".__eq__
        self.assertTrue(a11y.wait_for(lambda: listening(self.bridge.ask, "notifications", "dock-notify"),
                                      30))
        self.page("await window.qvBridge.emit('dock-notify', {kind: 'info', title: 'Only on screen 41'}); return 1")
        self.assertTrue(shows_text(notifications, page_toast, 30), a11y.describe(notifications))
        self.assertTrue(a11y.wait_for(lambda: all(shapes()), 10), shapes())
        # It leaves after 5.2 s: the window lets clicks through at once, and, once its exit is
        # drawn, is cut away whole again (there is no compositor here).
        self.assertTrue(a11y.wait_for(lambda: shapes() == ([], []), 20), shapes())

        frame = self.app.window("Quorvantel", 60)
        a11y.press(self.app.find("page tab", "Convert", root=frame))
        a11y.set_checked(self.app.find("check box", "photo.png", root=frame, timeout=20), True)
        a11y.press(self.app.find("push button", "Convert selected (1)", root=frame))
        dialog = self.app.find("dialog", lambda n: n.startswith("Convert photo.png"), root=frame, timeout=20)
        # The estimate's line, within the text of the row that holds it.
        estimate = re.compile(r"^~\d+(\.\d)? (B|KB|MB) \([+-]\d+%\)$", re.M)
        self.assertTrue(shows_text(dialog, estimate.search), a11y.describe(dialog))
        a11y.press(self.app.find("push button", "Convert", root=dialog))

        def converted():
            items = self.session.stash()
            return items if items and items[0]["name"] == "photo.webp" else None
        items = a11y.wait_for(converted, 60)
        self.assertTrue(items, self.session.stash())
        self.assertEqual(len(items), 1)
        # The replaced file goes once the list naming its replacement is on disk, just after it.
        self.assertTrue(a11y.wait_for(lambda: not os.path.exists(png["stagedPath"]), 10), png["stagedPath"])
        with open(items[0]["stagedPath"], "rb") as f:
            head = f.read(12)
        self.assertEqual((head[:4], head[8:12]), (b"RIFF", b"WEBP"))

        # The job's toast comes and leaves; the window takes the mouse only meanwhile.
        job_toast = re.compile(r"^Converted ", re.M).search
        self.assertTrue(shows_text(notifications, job_toast, 20), a11y.describe(notifications))
        self.assertTrue(all(shapes()), shapes())
        self.assertTrue(a11y.wait_for(lambda: shapes() == ([], []), 20), shapes())
        # The job's outcome is in the history; the page's toast is not.
        self.assertTrue(a11y.wait_for(lambda: re.search(r"Conver(ted|sion)", self.session.history_text()), 20),
                        self.session.history_text())
        self.assertNotIn("Only on screen 41", self.session.history_text())
        self.assert_running()

    def open_search_over(self, names, missing):
        """Stashes the files `names` (each holding its own name), makes the staged copy of `missing`
        vanish while the program is away, and opens the search window; its id, window and list."""
        for name in names:
            self.write(name, name.encode())
        items = self.drop(*names)
        # A staged copy gone while the program was away: listed as missing, never offered.
        self.restart(lambda: os.remove(items[missing]["stagedPath"]))
        # The settings window maps by itself after a start; mapped later it would take the focus
        # from the search window, which then hides as it does on any focus loss.
        self.assertTrue(a11y.wait_for(lambda: self.session.mapped_windows("Quorvantel"), 90))
        # As the dock does it: an in-process caller, no page.
        self.value("open_stash_search")
        wid = self.window_id("Quorvantel Search")
        search = self.app.window("Quorvantel Search")
        return wid, search, self.app.find("list box", "Search stash", root=search, timeout=20)

    def test_search_window(self):
        wid, search, listbox = self.open_search_over(("alpha notes.txt", "beta.txt", "gamma.txt"), "gamma.txt")

        def rows():
            return search_rows(listbox)

        def rows_are(want):
            return rows_become(listbox, want)
        self.assertTrue(rows_are(["alpha notes.txt", "beta.txt"]), a11y.describe(search))

        self.session.xdotool("windowfocus", "--sync", wid)
        self.session.xdotool("type", "--delay", "80", "ALP")
        self.assertTrue(rows_are(["alpha notes.txt"]), a11y.describe(search))

        back = os.path.join(self.incoming, "alpha notes.txt")
        # The filter leaves one row, so a key the loaded machine lost may be sent again: a second
        # press finds nothing left to put back.
        for _ in range(2):
            self.session.xdotool("windowfocus", "--sync", wid)
            self.session.xdotool("key", "ctrl+BackSpace")
            if a11y.wait_for(lambda: os.path.exists(back), 15):
                break
        self.assertTrue(os.path.exists(back), (self.session.mapped_windows("Quorvantel Search"), rows(),
                                               self.session.xdotool("getwindowfocus").stdout, self.session.stash()))
        with open(back, "rb") as f:
            self.assertEqual(f.read(), b"alpha notes.txt")
        self.assertTrue(a11y.wait_for(lambda: "alpha notes.txt" not in {i["name"] for i in self.session.stash()}, 20))

        self.assertTrue(self.escape_hides("Quorvantel Search"), "Escape left the search window mapped")
        self.assert_running()

    def test_search_rows_read_as_the_matches_after_typing(self):
        # Typed a character at a time, each query fills the rows already drawn with other items.
        wid, search, listbox = self.open_search_over(
            ("photo.png", "Phone.txt", "notes.txt", "page.html", "gone.txt"), "gone.txt")
        self.assertTrue(rows_become(listbox, ["photo.png", "Phone.txt", "notes.txt", "page.html"]),
                        a11y.describe(search))

        self.session.xdotool("windowfocus", "--sync", wid)
        self.session.xdotool("type", "--delay", "80", " pho ")
        count = "return document.querySelector('[data-count]').textContent"
        self.assertTrue(a11y.wait_for(lambda: self.page(count, "stash-search") == "2 items", 20),
                        self.page(count, "stash-search"))
        # Each row is read by its item's name alone.
        self.assertTrue(a11y.wait_for(lambda: search_rows(listbox) == ["Phone.txt", "photo.png"], 20),
                        (search_rows(listbox), a11y.describe(search)))
        self.assert_running()

    def test_quick_preview_of_an_html_file_and_a_text_file(self):
        self.write("long.txt", LONG_TEXT.encode())
        items = self.drop_preview_files("long.txt")

        self.value("open_quick_preview", {"itemId": items["report.html"]["id"]}, "main")
        self.window_id("Quorvantel Preview")
        preview = self.app.window("Quorvantel Preview")
        self.assertTrue(shows_text(preview, "Harbour report seven".__eq__), a11y.describe(preview))
        time.sleep(3)
        self.assertEqual(Requests.seen, [])

        self.value("open_quick_preview", {"itemId": items["notes.txt"]["id"]}, "main")
        self.assertTrue(shows_text(preview, lambda t: "<b>plain words</b> for the preview" in t),
                        a11y.describe(preview))
        self.assertEqual(Requests.seen, [])

        # A long text is laid out in pieces, and reads, selects and lays out as the file's text.
        self.value("open_quick_preview", {"itemId": items["long.txt"]["id"]}, "main")
        # The first pieces come in the first frame, the rest in a task after it.
        pieces = "return document.querySelector('main pre[data-text]:not([aria-busy])')?.children.length ?? 0"
        self.assertTrue(a11y.wait_for(lambda: self.page(pieces, "quick-preview") > 1, 30))
        self.assertEqual(self.page(AS_ONE_TEXT % json.dumps(LONG_TEXT), "quick-preview"),
                         {"text": True, "selected": True, "height": True})
        self.assert_running()


class DockRoute(StashCase):
    """The search and the preview opened as a user opens them: a click on the dock's overflow
    tile, Space with the pointer over a tile. The dock hides once the pointer leaves it, so the
    pointer stays on it while the test acts."""

    def spots(self, items, slot_limit=20):
        """Where the tiles of a dock of `items` items stand on this screen, from the program's own
        frame code."""
        screen = self.session.xdotool("getdisplaygeometry").stdout.split()
        out = subprocess.run([SPOTS, str(items), str(slot_limit), *screen], capture_output=True, text=True,
                             check=True, timeout=60)
        return json.loads(out.stdout)

    def dock(self):
        """The dock window's place and size on the screen; empty while it is unmapped."""
        wid = self.session.mapped_windows("QuorvantelDock")
        return wid and self.session.geometry(wid[0])

    def rest_on(self, spot):
        """Brings the expanded dock up and rests the pointer on `spot`, once the dock stands as it
        does with the pointer there (tiles grow near the pointer and the dock widens)."""
        def standing():
            g = self.dock()
            return g and abs(g["Absolute upper-left X"] - spot["left"]) <= 2 and abs(g["Width"] - spot["width"]) <= 3 \
                and g["Absolute upper-left Y"] + g["Height"] == spot["bottom"]
        for _ in range(3):
            g = self.dock()
            if g and g["Width"] < spot["width"] - 3:
                # The pill: the pointer over it brings the whole dock up.
                self.session.xdotool("mousemove", str(g["Absolute upper-left X"] + g["Width"] // 2),
                                     str(g["Absolute upper-left Y"] + g["Height"] // 2))
                a11y.wait_for(lambda: (self.dock() or {}).get("Width", 0) >= spot["width"] - 3, 10)
            # A hand's last small moves onto the tile.
            self.session.xdotool("mousemove", str(spot["x"] - 4), str(spot["y"]), "sleep", "0.1",
                                 "mousemove", str(spot["x"]), str(spot["y"]))
            if a11y.wait_for(standing, 10):
                return
        self.fail(f"the dock never stood under the pointer at {spot}: {self.dock()}\n" + self.session.output())

    def seen(self, event):
        """True once the program has emitted `event` since the test listened for it."""
        self.bridge.ask({"windows": True})
        return any(e.get("event") == event for e in self.bridge.events)

    def act_until(self, act, event, window, spot):
        """Does `act` with the pointer on `spot` until `window` maps. A press the program never saw
        (no `event` came of it) is made again; one it saw is given time to open the window."""
        self.assertTrue(self.bridge.ask({"listen": event})["ok"])
        # Only what comes of this act counts: what came before is read and let go.
        self.bridge.ask({"windows": True})
        self.bridge.events.clear()
        for _ in range(3):
            self.rest_on(spot)
            act()
            if a11y.wait_for(lambda: self.session.mapped_windows(window), 10):
                break
            if self.seen(event) and a11y.wait_for(lambda: self.session.mapped_windows(window), 60):
                break
        return self.window_id(window, 1)

    def test_the_overflow_tile_opens_the_search_window(self):
        # Two slots for three items: one item tile and the overflow tile for the other two.
        prefs = self.value("get_preferences")
        prefs["general"]["stashSlotLimit"] = 2
        self.value("update_preferences", {"prefs": prefs}, "main")
        names = ["alpha notes.txt", "beta.txt", "gamma.txt"]
        for name in names:
            self.write(name, name.encode())
        self.drop(*names)
        # The settings window maps by itself after a start; mapped later it would take the focus
        # from the search window, which then hides.
        self.assertTrue(a11y.wait_for(lambda: self.session.mapped_windows("Quorvantel"), 90))
        overflow = self.spots(len(names), 2)["overflow"]
        self.assertIsNotNone(overflow)

        wid = self.act_until(lambda: self.session.xdotool("click", "1"), "dock-open-search", "Quorvantel Search",
                             overflow)
        search = self.app.window("Quorvantel Search")
        listbox = self.app.find("list box", "Search stash", root=search, timeout=20)
        self.assertTrue(rows_become(listbox, names), (search_rows(listbox), a11y.describe(search)))

        self.session.xdotool("windowfocus", "--sync", wid)
        self.session.xdotool("type", "--delay", "80", "ALP")
        self.assertTrue(rows_become(listbox, ["alpha notes.txt"]), (search_rows(listbox), a11y.describe(search)))

        self.assertTrue(self.escape_hides("Quorvantel Search", wid), "Escape left the search window mapped")
        # Hidden, not emptied: the stash is as it was.
        self.assertEqual(sorted(i["name"] for i in self.session.stash()), names)
        self.assert_running()

    def test_space_over_a_tile_previews_its_item(self):
        self.drop_preview_files()
        # The dock draws the items in the stash's order; the settings page opens the preview.
        order = [i["name"] for i in self.session.stash()]
        tiles = dict(zip(order, self.spots(len(order))["tiles"]))
        self.assertEqual(len(tiles), 2, order)
        self.wait_page("main")

        def space():
            self.session.xdotool("key", "space")

        wid = self.act_until(space, "dock-quick-preview", "Quorvantel Preview", tiles["report.html"])
        preview = self.app.window("Quorvantel Preview")
        self.assertTrue(shows_text(preview, "Harbour report seven".__eq__), a11y.describe(preview))
        time.sleep(3)
        self.assertEqual(Requests.seen, [])

        # Closed first: Space in the preview itself closes it.
        self.assertTrue(self.escape_hides("Quorvantel Preview", wid) or self.escape_hides("Quorvantel Preview", wid),
                        "Escape left the preview mapped")
        self.act_until(space, "dock-quick-preview", "Quorvantel Preview", tiles["notes.txt"])
        self.assertTrue(shows_text(preview, lambda t: "<b>plain words</b> for the preview" in t),
                        a11y.describe(preview))
        self.assertEqual(Requests.seen, [])
        self.assert_running()


if __name__ == "__main__":
    if not product_session.on_private_session():
        sys.exit(product_session.rerun_on_private_session(__file__, [PROGRAM, PEER, SPOTS, *sys.argv[1:]]))
    unittest.main()
