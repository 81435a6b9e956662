#!/usr/bin/env python3
"""What a screen reader can read of the settings window: the program with its test bridge
(quorvantel_bridged) on an Xvfb display of its own, on a private session bus. On each tab and
the account view, every text the page shows (read through the bridge) must be in the
accessibility tree, as some node's own text, name, description or value text.
    settings_texts_test.py <quorvantel_bridged> [unittest arguments]"""
import json
import os
import sys
import time
import unittest
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "linux"))
import a11y_driver as a11y  # noqa: E402
import product_session  # noqa: E402
from bridge_client import BridgeClient  # noqa: E402

PROGRAM = sys.argv.pop(1)
TITLE = "Quorvantel"

# The text nodes a sighted user sees: laid out, not hidden from assistive technology, not inside
# an open list's options (a closed dropdown draws none) and not on a control that names itself.
VISIBLE_TEXTS = """
const out = [];
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  const text = node.data.replace(/\\s+/g, " ").trim();
  const parent = node.parentElement;
  if (!text || !parent || parent.closest("[aria-hidden=true]")) continue;
  const range = document.createRange();
  range.selectNodeContents(node);
  const box = range.getBoundingClientRect();
  if (box.width === 0 || box.height === 0) continue;
  if (getComputedStyle(parent).visibility === "hidden") continue;
  out.push(text);
}
return out;
"""


class Session(product_session.Session):
    def environment(self):
        return dict(super().environment(), QV_TEST_BRIDGE=self.path("bridge.sock"))


# WebKitGTK folds a text it cannot place into the text of an outer container (the whole card's
# section holds every text of the page): such a text is not read where it stands.
CONTAINERS = ("section", "panel", "landmark", "document web", "filler", "scroll pane", "frame", "application")


def tree_texts(root):
    """What a screen reader reads of each node: its name and description, and its own text."""
    out = []
    for n in a11y.find_all(root):
        if a11y.role(n) in ("frame", "document web"):
            continue  # the window's title: the page's own name text must be read on the page
        out += [a11y.name(n), a11y._safe(n.get_description, "") or ""]
        if a11y.role(n) not in CONTAINERS or not a11y.children(n):
            out.append(a11y.text(n))
        if "Value" in a11y.interfaces(n):
            # A slider's value as the page words it: the "valuetext" attribute, as Orca reads it.
            out.append((a11y._safe(n.get_attributes, {}) or {}).get("valuetext", ""))
    return [got.replace("\u00a0", " ") for got in out if got.strip()]


class SettingsTexts(unittest.TestCase):
    def setUp(self):
        self.session = Session(PROGRAM)
        self.addCleanup(self.session.close)
        # A saved history, so the General tab shows its rows too.
        data = self.session.path("data", product_session.APP_DATA)
        os.makedirs(data)
        now = int(time.time() * 1000)
        entries = [{"id": str(uuid.uuid4()), "kind": "error", "title": "Could not stage a file",
                    "message": "Permission denied", "at": now - 120_000}]
        with open(os.path.join(data, "notifications.json"), "w") as f:
            json.dump({"payload": {"data": entries, "schemaVersion": 1}}, f)
        self.process = self.session.start()
        self.app = a11y.App(os.path.basename(PROGRAM), timeout=90)
        self.bridge = BridgeClient(self.session.path("bridge.sock"), 60)
        self.addCleanup(self.bridge.close)

    def page_texts(self):
        answer = self.bridge.ask({"eval": VISIBLE_TEXTS, "window": "main"})
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def unread(self, frame):
        """The page's visible texts that no node of the tree holds."""
        # A control's name may say more than its visible label ("Follow system accent" for "System").
        tree = " \n ".join(tree_texts(frame)).casefold()
        return [t for t in self.page_texts() if t.replace("\u00a0", " ").casefold() not in tree]

    def show(self, frame, role, label):
        node = self.app.find(role, label, root=frame)
        if not a11y.selected(node) and not a11y.checked(node):
            a11y.press(node)
        self.assertTrue(a11y.wait_for(lambda: a11y.selected(node) or a11y.checked(node), 30), f"{label} never showed")

    def test_every_visible_text_is_in_the_accessibility_tree(self):
        frame = self.app.window(TITLE, 60)
        # The header's version and the stats come with the core's answers.
        self.assertTrue(a11y.wait_for(lambda: any(t.startswith("v") for t in self.page_texts()), 60))
        views = [("page tab", tab) for tab in ("General", "Activation", "Dock", "Convert", "Advanced")]
        for role, label in views + [("toggle button", "Account")]:
            with self.subTest(label):
                self.show(frame, role, label)
                if label == "Advanced":
                    a11y.wait_for(lambda: "…" not in self.page_texts(), 30)
                # The tree follows the page a moment later: wait for it to settle on nothing missing.
                settled = a11y.wait_for(lambda: not self.unread(frame), 20, 0.5)
                self.assertTrue(settled, f"not in the tree on {label}: {self.unread(frame)}")
        self.assertIsNone(self.process.poll(), self.session.output())


if __name__ == "__main__":
    if not product_session.on_private_session():
        sys.exit(product_session.rerun_on_private_session(__file__, [PROGRAM, *sys.argv[1:]]))
    unittest.main()
