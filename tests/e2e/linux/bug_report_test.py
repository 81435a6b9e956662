#!/usr/bin/env python3
"""The bug report end to end: the program built against local HTTPS services, its home folder's
name holding a space and its log seeded with personal values, on an Xvfb display of its own,
driven through the Help section's dialog over the accessibility tree. The web-app origin's
server takes the upload; an https handler installed in the run's own XDG folders stands in for
the browser.
    bug_report_test.py <quorvantel_local_services> <local-services folder> [unittest arguments]"""
import hashlib
import hmac
import json
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "linux"))
import a11y_driver as a11y  # noqa: E402
import local_services  # noqa: E402
import product_session  # noqa: E402

PROGRAM, SERVICES = local_services.arguments()
TITLE = "Quorvantel"
APP_DATA = "com.quorvantel.desktop"
STAGE = os.path.join("api", "app", "bug-stage")
# Kept as they are: private addresses, loopback and link-local IPv6, times.
KEPT = ("lan 192.168.1.20 and 10.0.0.7", "at 10:33:44.246", "fe80::1", "::1 answered")


def hostile_lines(home):
    """(line, the personal values it carries) for the seeded log."""
    return [
        (f"open {home}/Documents/plan.txt failed", [home, "Documents/plan.txt"]),
        (f"open {home.upper()}/Music failed", [home.upper(), "Music"]),
        ("saved c:\\users\\bobby\\notes.txt", ["bobby", "notes.txt"]),
        ("escaped C:\\\\Users\\\\carola\\\\x.txt", ["carola"]),
        ("forward C:/Users/dagmar/x.txt", ["dagmar"]),
        ("read /home/jürgen/notes.txt", ["jürgen"]),
        ("peer 2a00:1450:4001:82b::200e dropped", ["2a00:1450:4001:82b::200e"]),
        ("mail jürgen.müller@beispiel.de and erin%40example.com", ["müller", "erin"]),
        ("session of Root ended", ["session of Root"]),
        ("Authorization: Bearer abcdefghijklmnopqrstu", ["abcdefghijklmnopqrstu"]),
        ("lan 192.168.1.20 and 10.0.0.7 at 10:33:44.246 via fe80::1 and ::1 answered", []),
    ]


class BugReport(unittest.TestCase):
    def setUp(self):
        # The home folder's name has a space, as "C:\Users\John Smith" has.
        self.session, self.services, self.served = local_services.prepare(PROGRAM, SERVICES, home="home dir")
        self.addCleanup(self.session.close)
        self.addCleanup(self.services.close)
        os.makedirs(os.path.join(self.served, os.path.dirname(STAGE)))
        self.webapp = self.services.serve("webapp", self.served)
        self.opened = self.session.path("opened")
        self.install_browser()

        self.process = self.session.start()
        self.app = a11y.App("quorvantel", timeout=90)
        self.frame = self.app.window(TITLE, 60)
        self.home = self.session.path("home dir")
        with open(self.session.path("state", APP_DATA, "logs", "quorvantel.log"), "a") as log:
            for line, _ in hostile_lines(self.home):
                log.write(f"[2026-12-16][10:00:00.000][INFO][quorvantel_lib] {line}\n")

    def install_browser(self):
        """The run's default https handler: records the address it was given."""
        handler = self.session.path("browser.sh")
        with open(handler, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s' \"$1\" > '{self.opened}.part' && mv '{self.opened}.part' '{self.opened}'\n")
        os.chmod(handler, 0o755)
        applications = self.session.path("data", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "qv-test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                    f"Exec={handler} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n")
        os.makedirs(self.session.path("config"))
        with open(self.session.path("config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=qv-test-browser.desktop\n"
                    "x-scheme-handler/http=qv-test-browser.desktop\n")

    def reply(self, body=None, status=None, location=None):
        """What the stage endpoint answers next."""
        path = os.path.join(self.served, STAGE)
        for extra in (".status", ".location"):
            if os.path.exists(path + extra):
                os.remove(path + extra)
        with open(path, "w") as f:
            f.write(json.dumps(body) if body is not None else "")
        if status is not None:
            with open(path + ".status", "w") as f:
                f.write(str(status))
        if location is not None:
            with open(path + ".location", "w") as f:
                f.write(location)

    def submit(self):
        """Presses the dialog's submit; the upload's request once the dialog answered."""
        before = len(local_services.requests(self.webapp))
        a11y.press(self.app.find("push button", "Open review in browser", root=self.frame))
        got = local_services.wait_for_requests(self.webapp, before + 1)
        self.assertEqual(len(got), before + 1, self.session.output())
        return got[before]

    def shown(self, prefix, timeout=30):
        """The first text of the program's windows that starts with `prefix`, waited for."""
        def find():
            texts = (a11y.text(node) for node in a11y.find_all(self.app.node, limit=60))
            return [t.strip() for t in texts if t.strip().startswith(prefix)]
        found = a11y.wait_for(find, timeout, 0.25)
        if not found:
            every = (a11y.text(n).strip() for n in a11y.find_all(self.app.node, limit=60))
            self.fail(f"no text starting {prefix!r} in {[t for t in every if t]}")
        return found[0]

    def installation_tag(self):
        saved = product_session.read_json(self.session.path("data", APP_DATA, "installation.json")) or {}
        data = saved.get("payload", {}).get("data") or saved.get("data") or {}
        return data.get("id", "")[:8]

    def test_the_upload_is_redacted_and_signed_and_only_a_trusted_address_opens(self):
        a11y.press(self.app.find(("toggle button", "push button"), "Account", root=self.frame))
        # The update check a minute in would ask the same server.
        a11y.set_checked(self.app.find("toggle button", "Check automatically", root=self.frame), False)
        a11y.press(self.app.find("push button", "Report a bug…", root=self.frame))
        for box in ("System info", "Sanitised preferences", "Redacted log tail"):
            a11y.set_checked(self.app.find("check box", box, root=self.frame), True)

        origin = self.services.origin("webapp")
        failing = (
            ("userinfo host", {"ok": True, "url": f"https://evil@localhost:{self.services.ports['webapp']}/review"},
             None, None, "Server returned a URL on an untrusted host (localhost); aborting."),
            ("http address", {"ok": True, "url": f"http://localhost:{self.services.ports['webapp']}/review"},
             None, None, "Server returned a URL on an untrusted host (localhost); aborting."),
            ("redirect", None, 302, origin + "/elsewhere", "Server returned HTTP 302 Found"),
        )
        for number, (why, body, status, location, text) in enumerate(failing):
            with self.subTest(why):
                self.reply(body, status, location)
                upload = self.submit()
                if number == 0:
                    self.check_upload(upload)
                self.assertEqual(self.shown(text), text)
                self.app.find("push button", "Open review in browser", root=self.frame, timeout=30)
                # A launch would be under way by now.
                time.sleep(1)
                self.assertFalse(os.path.exists(self.opened), "a refused address was opened")
        self.assertNotIn("/elsewhere", [r["path"] for r in local_services.requests(self.webapp)])

        # The host in upper case is the trusted one; the handler gets the text as it was sent.
        good = f"https://LOCALHOST:{self.services.ports['webapp']}/review/Ab3?t=1#top"
        self.reply({"ok": True, "url": good, "expiresAt": "2026-12-16T12:00:00Z"})
        self.submit()
        self.assertTrue(a11y.wait_for(lambda: os.path.exists(self.opened), 30), self.session.output())
        with open(self.opened) as f:
            self.assertEqual(f.read(), good)
        self.assertIsNone(self.process.poll(), self.session.output())

    def check_upload(self, upload):
        self.assertEqual(upload["method"], "POST")
        self.assertEqual(upload["path"], "/api/app/bug-stage")
        envelope = json.loads(upload["body"].encode("latin-1").decode("utf-8"))
        self.assertEqual(list(envelope), ["timestamp", "nonce", "hmac", "installTag", "payload"])
        self.assertTrue(a11y.wait_for(lambda: self.installation_tag() == envelope["installTag"], 20),
                        (self.installation_tag(), envelope["installTag"]))

        with open(os.path.join(SERVICES, "services.json")) as f:
            label = json.load(f)["proofLabel"]
        key = hashlib.sha256(f"{label}:{envelope['installTag']}".encode()).digest()
        canonical = json.dumps(envelope["payload"], sort_keys=True, separators=(",", ":"), ensure_ascii=False)
        message = f"{envelope['timestamp']}.{envelope['nonce']}.{canonical}".encode()
        self.assertEqual(envelope["hmac"], hmac.new(key, message, hashlib.sha256).hexdigest())

        logs = envelope["payload"]["logs"]
        self.assertIn("prefs", envelope["payload"])
        self.assertIn("systemInfo", envelope["payload"])
        for line, personal in hostile_lines(self.home):
            for value in personal:
                self.assertNotIn(value, logs, f"{value!r} of {line!r} was sent")
        self.assertFalse(re.search(r"home dir", logs, re.IGNORECASE), logs)
        for kept in KEPT:
            self.assertIn(kept, logs)


if __name__ == "__main__":
    if not product_session.on_private_session():
        sys.exit(product_session.rerun_on_private_session(__file__, [PROGRAM, SERVICES, *sys.argv[1:]]))
    unittest.main()
