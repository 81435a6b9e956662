#!/usr/bin/env python3
"""The web windows for real: quorvantel_bridged on a display of its own (Xvfb), its WebKitGTK
pages driven through the test bridge.   webview_test.py <quorvantel_bridged>"""
import glob
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "linux"))
from bridge_client import BridgeClient, end_program, program_output, listening, start_xvfb, wait_for  # noqa: E402
import x_shapes  # noqa: E402

PROGRAM = sys.argv.pop(1)


class Program:
    """One run of the program on its own display, home and bridge socket."""

    def __init__(self, home, display):
        self.home = home
        self.socket_path = os.path.join(home, "bridge.sock")
        self.env = dict(
            os.environ,
            DISPLAY=display,
            HOME=home,
            XDG_DATA_HOME=os.path.join(home, "data"),
            XDG_STATE_HOME=os.path.join(home, "state"),
            XDG_CACHE_HOME=os.path.join(home, "cache"),
            XDG_CONFIG_HOME=os.path.join(home, "config"),
            XDG_RUNTIME_DIR=home,
            QV_TEST_BRIDGE=self.socket_path,
        )
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.log = open(os.path.join(home, "out.log"), "w")
        self.process = subprocess.Popen([PROGRAM], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        self.bridge = BridgeClient(self.socket_path)
        self.ask = self.bridge.ask

    def eval(self, body, window="main"):
        return self.ask({"eval": body, "window": window})

    def value(self, body, window="main"):
        answer = self.eval(body, window)
        if not answer["ok"]:
            raise AssertionError(answer["error"])
        return answer.get("value")

    def wait_page(self, window="main"):
        return wait_for(lambda: self.eval("return !!(window.qvBridge && document.readyState === 'complete')",
                                          window).get("value"), 30)

    def stop(self):
        self.bridge.close()
        end_program(self.process, 10)
        self.log.close()

    def output(self):
        """What the program printed and logged so far."""
        return program_output(self.home)


def window_id(display, name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=dict(os.environ, DISPLAY=display),
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def geometry(display, wid):
    out = subprocess.run(["xwininfo", "-id", wid], env=dict(os.environ, DISPLAY=display), capture_output=True,
                         text=True).stdout
    fields = {}
    for line in out.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                fields[key] = int(line.split(":")[1])
    return fields


class Tracker:
    """A plain listener on 127.0.0.1 that counts the connections it accepted: a hint connects
    without sending a request. A connection counts once its handshake is done, which on the
    loopback is within the browser's connect call."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.setblocking(False)
        self.origin = f"http://127.0.0.1:{self.listener.getsockname()[1]}"
        self.accepted = 0

    def count(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except BlockingIOError:
                return self.accepted
            self.accepted += 1
            connection.close()

    def close(self):
        self.listener.close()


# What a previewed page would fetch or connect to by itself, without a script or a click.
def hints(o):
    return (f'<link rel="preconnect" href="{o}/"><link rel="dns-prefetch" href="{o}/">'
            f'<link rel="prefetch" href="{o}/prefetch"><link rel="preload" as="image" href="{o}/preload.png">'
            f'<link rel="modulepreload" href="{o}/module.js"><link rel="prerender" href="{o}/prerender">'
            f'<meta http-equiv="refresh" content="0;url={o}/refresh">')


def attribute(text):
    return text.replace("&", "&amp;").replace('"', "&quot;")


def hostile_page(o):
    return (f'<!doctype html><html><head>{hints(o)}<link rel="stylesheet" href="{o}/style.css"></head><body>'
            f'<p>kept</p><img src="{o}/image.png"><a href="{o}/a" ping="{o}/ping">a</a>'
            f'<div><template shadowrootmode="open">{hints(o)}<p>shadow</p></template></div>'
            f'<iframe srcdoc="{attribute(hints(o))}"></iframe></body></html>')


class WebWindows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb, cls.display = start_xvfb("1920x1080x24")
        cls.home = tempfile.mkdtemp(prefix="qv-webview-")
        cls.app = Program(cls.home, cls.display)
        assert cls.app.wait_page("main") and cls.app.wait_page("notifications"), cls.app.output()

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.home, ignore_errors=True)

    def test_main_maps_by_itself_centred_fixed_and_undecorated(self):
        wid = wait_for(lambda: window_id(self.display, "^Quorvantel$"))
        self.assertTrue(wid, "main never mapped")
        g = wait_for(lambda: (lambda g: g if g.get("Width") == 560 else None)(geometry(self.display, wid)))
        self.assertEqual((g["Width"], g["Height"]), (560, 660))
        self.assertEqual((g["Absolute upper-left X"], g["Absolute upper-left Y"]), ((1920 - 560) // 2, (1080 - 660) // 2))
        hints = subprocess.run(["xprop", "-id", wid, "_MOTIF_WM_HINTS"], env=dict(os.environ, DISPLAY=self.display),
                               capture_output=True, text=True).stdout
        # flags 2 (decorations given), decorations 0.
        self.assertRegex(hints, r"= 0x2, 0x[0-9a-f]+, 0x0")

    def test_notifications_top_right(self):
        wid = wait_for(lambda: window_id(self.display, "^Quorvantel Notifications$"))
        self.assertTrue(wid)
        g = geometry(self.display, wid)
        self.assertEqual((g["Width"], g["Height"]), (340, 560))
        self.assertEqual((g["Absolute upper-left X"], g["Absolute upper-left Y"]), (1920 - 356, 16))

    def test_notifications_let_clicks_through_only_without_a_toast(self):
        wid = wait_for(lambda: window_id(self.display, "^Quorvantel Notifications$"))
        self.assertTrue(wid)

        def shapes():
            return x_shapes.input_and_bounding(self.display, wid)

        # Xvfb runs no compositor: the window would paint opaque, so it is cut away whole too.
        self.assertTrue(wait_for(lambda: shapes() == ([], []), 20), shapes())
        self.assertTrue(wait_for(lambda: listening(self.app.ask, "notifications", "dock-notify"), 30))
        self.app.value("await window.qvBridge.emit('dock-notify', {kind: 'info', title: 'Shape'}); return 1")
        self.assertTrue(wait_for(lambda: all(shapes()), 20), shapes())
        for rects in shapes():
            self.assertIn((0, 0, 340, 560), rects)
        # The toast leaves after 5.2 s and the window lets clicks through again.
        self.assertTrue(wait_for(lambda: shapes() == ([], []), 20), shapes())
        self.assertEqual(self.app.output().count("webview: no compositing manager;"), 1, self.app.output())

    def test_policy_with_the_script_hash_no_eval_no_inline_script(self):
        policy = self.app.value("return (await fetch('/index.html')).headers.get('content-security-policy')")
        self.assertRegex(policy, r"script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='; font-src")
        answer = self.app.eval("return eval('1')")
        self.assertFalse(answer["ok"])
        self.assertIn("EvalError", answer["error"])
        ran = self.app.value("""
            const s = document.createElement('script');
            s.textContent = 'window.__inline = 1';
            document.body.append(s);
            await new Promise(r => setTimeout(r, 100));
            return window.__inline === 1""")
        self.assertFalse(ran)
        self.assertEqual(self.app.value("return (await fetch('/nothing.js')).status"), 404)

    def test_pages_stay_on_the_app_origin(self):
        for body in ("location.href = 'https://app.quorvantel.example/'",
                     "window.open('https://app.quorvantel.example/')",
                     "location.href = 'file:///etc/hostname'"):
            self.app.value(body + "; await new Promise(r => setTimeout(r, 300)); return 1")
            self.assertTrue(self.app.wait_page("main"))
            self.assertEqual(self.app.value("return location.origin + location.pathname"),
                             "quorvantel://localhost/index.html")
        self.assertIn("webview: refused navigation of main to a https address", self.app.output())
        # (WebKit itself refuses a local file to a page of another scheme, before asking us.)

    def test_refusals_seen_from_the_pages(self):
        cases = [
            ("main", "window.qvBridge.window.setIgnoreCursorEvents(true)",
             "setIgnoreCursorEvents is not allowed from window main"),
            ("notifications", "window.qvBridge.window.minimize()", "minimize is not allowed from window notifications"),
            ("main", "window.qvBridge.emit('stash-changed', [])", "emit stash-changed is not allowed from window main"),
            ("notifications", "window.qvBridge.emit('dock-notify', {})",
             "emit dock-notify is not allowed from window notifications"),
            ("main", "window.qvBridge.startDrag(['/x'])", "startDrag is not allowed from window main"),
        ]
        for window, call, text in cases:
            self.assertEqual(self.app.value(f"try {{ await {call}; return 'done' }} catch (e) {{ return e }}", window),
                             text)

    def test_dock_notify_from_a_page_reaches_the_listening_window(self):
        self.app.value("window.__got = []; await window.qvBridge.listen('dock-notify', r => window.__got.push(r)); "
                       "return 1", "notifications")
        hostile = "\"'\\\\</script>\u2028"
        self.app.value(f"await window.qvBridge.emit('dock-notify', {{kind: 'info', title: {json.dumps(hostile)}}}); "
                       "return 1")
        got = wait_for(lambda: self.app.value("return window.__got.length ? window.__got : null", "notifications"))
        self.assertEqual(got, [{"event": "dock-notify", "payload": {"kind": "info", "title": hostile}}])
        history = os.path.join(self.home, "data", "com.quorvantel.desktop", "notifications.json")
        if os.path.exists(history):
            with open(history) as f:
                self.assertNotIn("info", f.read())

    def test_web_data_outside_the_staging_root(self):
        self.app.value("localStorage.setItem('k', 'v'); return 1")
        staging = os.path.join(self.home, "data", "com.quorvantel.desktop", "quorvantel")
        for root, dirs, files in os.walk(staging):
            for name in dirs + files:
                self.assertNotIn("webview", os.path.join(root, name).lower())
        self.assertTrue(os.path.isdir(os.path.join(self.home, "data", "com.quorvantel.desktop", "webview")))

    def test_zz_a_killed_web_process_comes_back(self):
        self.app.value("window.__before = 1; return 1")
        children = subprocess.run(["pgrep", "-P", str(self.app.process.pid), "-f", "WebKitWebProcess"],
                                  capture_output=True, text=True).stdout.split()
        self.assertTrue(children)
        for pid in children:
            os.kill(int(pid), signal.SIGKILL)
        self.assertTrue(wait_for(lambda: "reloading the page" in self.app.output(), 15))
        self.assertTrue(self.app.wait_page("main"))
        self.assertIsNone(self.app.value("return window.__before ?? null"))


class QuickPreview(unittest.TestCase):
    """An HTML file in the preview window, on a program of its own: its stash stays apart."""

    def setUp(self):
        self.xvfb, self.display = start_xvfb("1920x1080x24")
        self.home = tempfile.mkdtemp(prefix="qv-preview-")
        self.app = Program(self.home, self.display)
        self.addCleanup(self.cleanup)
        self.assertTrue(self.app.wait_page("main"), self.app.output())

    def cleanup(self):
        self.app.stop()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def test_a_previewed_html_file_opens_no_connection(self):
        tracker, control = Tracker(), Tracker()
        self.addCleanup(tracker.close)
        self.addCleanup(control.close)
        source = os.path.join(self.home, "Downloads", "page.html")
        os.makedirs(os.path.dirname(source), exist_ok=True)
        with open(source, "w") as f:
            f.write(hostile_page(tracker.origin))
        item = self.app.ask({"cmd": "add_stash_item", "args": {"path": source}})
        self.assertTrue(item["ok"], item)
        self.assertTrue(self.app.ask({"cmd": "open_quick_preview", "args": {"itemId": item["value"]["id"]}})["ok"])
        self.assertTrue(self.app.wait_page("quick-preview"), self.app.output())
        self.assertTrue(wait_for(lambda: self.app.value("return !!document.querySelector('main iframe[srcdoc]')",
                                                        "quick-preview"), 30))
        self.assertIn("kept", self.app.value("return document.querySelector('main iframe').srcdoc", "quick-preview"))
        # The preview's document loaded again, start to end; then the same hints, untouched, in a
        # frame of their own. Once those have connected, the preview's would have.
        self.assertTrue(self.app.value(f"""const frame = document.querySelector('main iframe');
            const loaded = new Promise(r => frame.addEventListener('load', () => r(true), {{once: true}}));
            frame.srcdoc = frame.srcdoc;
            await loaded;
            const other = document.createElement('iframe');
            other.setAttribute('sandbox', '');
            other.srcdoc = {json.dumps(hints(control.origin))};
            document.body.append(other);
            return true""", "quick-preview"))
        self.assertTrue(wait_for(control.count, 30))
        self.assertEqual(tracker.count(), 0)


STYLE = """const root = document.documentElement, style = getComputedStyle(root);
const spinner = document.createElement("div");
spinner.className = "qv-spinner";
document.body.appendChild(spinner);
const spin = getComputedStyle(spinner).animationDuration;
spinner.remove();
return {accent: style.getPropertyValue("--accent-rgb").trim(), fg: style.getPropertyValue("--color-accent-fg").trim(),
        opacity: style.getPropertyValue("--chrome-opacity").trim(), mix: style.getPropertyValue("--color-card-tint-mix").trim(),
        theme: root.getAttribute("data-theme"), reduced: root.getAttribute("data-reduced-motion"), spin,
        kept: window.__kept === 1, font: getComputedStyle(document.body).fontFamily,
        motion: style.getPropertyValue("--qv-opening-motion").trim()};"""
# Without a GPU the shell turns the cards' opening motion off.
SOFTWARE = not glob.glob("/dev/dri/renderD*")


class Appearance(unittest.TestCase):
    """The look every window takes from the core, and a change through the core restyling the
    open windows in place."""

    def setUp(self):
        self.xvfb, self.display = start_xvfb("1920x1080x24")
        self.home = tempfile.mkdtemp(prefix="qv-webview-")
        self.app = Program(self.home, self.display)
        self.addCleanup(self.cleanup)
        self.assertTrue(self.app.wait_page("main") and self.app.wait_page("notifications"), self.app.output())

    def cleanup(self):
        self.app.stop()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def command(self, name, args=None, window="main"):
        answer = self.app.ask({"cmd": name, "args": args or {}, "window": window})
        self.assertTrue(answer["ok"], answer)
        return answer.get("value")

    def looks(self, window, want):
        seen = {}

        def matches():
            seen.update(self.app.value(STYLE, window))
            return all(seen.get(k) == v for k, v in want.items())
        self.assertTrue(wait_for(matches, 30), f"{window}: {seen} is not {want}")

    def saved_preferences(self):
        for folder, _, files in os.walk(self.home):
            if "preferences.json" in files:
                with open(os.path.join(folder, "preferences.json")) as f:
                    return json.load(f)
        return None

    def test_every_window_starts_with_the_system_accent_and_follows_a_change_without_a_reload(self):
        accent = self.command("get_system_accent")
        system = f"{accent['r']} {accent['g']} {accent['b']}"
        for window in ("main", "notifications"):
            # The interface's faces named as this system has them: no family of other systems to match first.
            self.looks(window, {"accent": system, "opacity": "0.940", "mix": "0.0%", "theme": None, "reduced": "false",
                                "spin": "0.75s", "font": "Arial, sans-serif", "motion": "none" if SOFTWARE else ""})
        self.assertTrue(wait_for(lambda: "v0.3.1" in self.app.value("return document.body.innerText"), 30))

        self.command("open_stash_search", window=None)
        self.assertTrue(self.app.wait_page("stash-search"), self.app.output())
        windows = ("main", "notifications", "stash-search")
        for window in windows:
            self.app.value("window.__kept = 1; return 1", window)

        prefs = self.command("get_preferences")
        general = prefs["general"]
        general.update(theme="dark", customAccent=[200, 200, 200], backgroundOpacity=1.5, customTint=[255, 0, 0],
                       customTintStrength=0.9, reducedMotion=True)
        self.command("update_preferences", {"prefs": prefs})
        # Out-of-range values are clamped; a light accent takes dark text; reduced motion stops the spinner.
        for window in windows:
            self.looks(window, {"accent": "200 200 200", "fg": "#0b0b0f", "opacity": "1.000", "mix": "60.0%",
                                "theme": "dark", "reduced": "true", "spin": "0.00001s", "kept": True})

        def saved():
            g = (self.saved_preferences() or {}).get("payload", {}).get("data", {}).get("general", {})
            return g.get("theme") == "dark" and g.get("customAccent") == [200, 200, 200] and g.get("reducedMotion")
        self.assertTrue(wait_for(saved, 30), self.saved_preferences())


class Lifecycle(unittest.TestCase):
    def test_sigterm_ends_the_program_with_the_drain_line(self):
        xvfb, display = start_xvfb("1280x800x24")
        home = tempfile.mkdtemp(prefix="qv-webview-")
        try:
            app = Program(home, display)
            self.assertTrue(app.wait_page("main"))
            app.process.send_signal(signal.SIGTERM)
            # A limit on the wait, not a timing: a loaded machine can take seconds.
            app.process.wait(60)
            app.stop()
            self.assertIn("persister: drained pending writes on exit", app.output())
        finally:
            xvfb.terminate()
            xvfb.wait()
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
