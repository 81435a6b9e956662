#!/usr/bin/env python3
"""How soon the search and preview windows are in sight with their content, as a user opening
them sees it: quorvantel_bridged on a composited desktop (Xvfb, openbox, xcompmgr), asked
through its test bridge as the dock asks (open_stash_search, open_quick_preview), and timed from
the request to the moment the X server shows the window (mapped, shaped, not at opacity 0) with
its card drawn in it; then hidden the way its page hides it and opened again. The first open
comes once the program has gone quiet after its start, as a user's first click would. Then the
memory of every web process under the program with all four pages loaded (PSS, from
smaps_rollup). Each figure is printed beside its budget and the load average.
    window_open_bench.py <quorvantel_bridged> [rounds]"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support", "linux"))
from bridge_client import BridgeClient, bridged_environment, end_program, program_output, wait_for  # noqa: E402
from composited_desktop import CompositedDesktop  # noqa: E402
from x_sight import Sight  # noqa: E402

FIRST_BUDGET_MS = 300
AGAIN_BUDGET_MS = 100
SCREEN = (1920, 1080)
READY = "return !!(window.qvBridge && document.readyState === 'complete')"
HIDE = "await window.qvBridge.window.hide(); return true"
# What each window shows once its content is there.
SEARCH_ROWS = "return document.querySelectorAll('[data-view=search] [role=option]').length"
FRESH_AND_PAINTED = ("return window.qvOldPage === undefined && "
                     "performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint')")
PREVIEW_TITLE = "return document.querySelector('[data-view=preview] [data-title]')?.textContent ?? ''"


def load():
    return "load %.2f %.2f %.2f" % os.getloadavg()


def tree(root):
    """`root` and every process under it."""
    out, pending = [], [root]
    while pending:
        pid = pending.pop()
        out.append(pid)
        try:
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/children") as f:
                    pending += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return out


def name_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def kib(pid, field):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total


def wait_quiet(root, limit=90):
    """Waits until the program and its children use under a tenth of a core over a second; the
    seconds that took."""
    start = time.monotonic()
    hz = os.sysconf("SC_CLK_TCK")
    while time.monotonic() - start < limit:
        before = cpu_ticks(tree(root))
        time.sleep(1)
        if (cpu_ticks(tree(root)) - before) / hz < 0.1:
            break
    return time.monotonic() - start


class Bench:
    def __init__(self, program):
        self.desktop = CompositedDesktop(f"{SCREEN[0]}x{SCREEN[1]}x24")
        self.sight = Sight(self.desktop.display)
        self.home = tempfile.mkdtemp(prefix="qv-open-bench-")
        socket_path = os.path.join(self.home, "bridge.sock")
        env = bridged_environment(self.desktop.env, self.home, socket_path)
        self.log = open(os.path.join(self.home, "out.log"), "w")
        self.process = subprocess.Popen([program], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.bridge = BridgeClient(socket_path, 120)

    def close(self):
        self.bridge.close()
        end_program(self.process, 30)
        self.log.close()
        self.sight.close()
        self.desktop.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def ask(self, request):
        answer = self.bridge.ask(request)
        if not answer.get("ok"):
            raise AssertionError(f"{request}: {answer}\n" + program_output(self.home)[-4000:])
        return answer.get("value")

    def page(self, window, body):
        return self.ask({"eval": body, "window": window})

    def in_sight(self, title):
        return any(self.sight.in_sight(w) for w in self.sight.windows_named(title))

    def drawn(self, title):
        """The share of points down the window's middle that its own picture draws opaque."""
        for wid in self.sight.windows_named(title):
            rect = self.sight.rectangle(wid)
            if not rect or not self.sight.in_sight(wid):
                continue
            own = self.sight.grab(0, 0, rect[2], rect[3], wid)
            points = [(own.width // 2, own.height * (2 + j) // 8) for j in range(5)]
            return sum(1 for x, y in points if own.opacity(x, y) >= 128) / len(points)
        return 0.0

    def open_timed(self, request, title):
        """Milliseconds from the request to the window in sight, and how much of its card it drew."""
        start = time.monotonic()
        # Sent without waiting for the answer: the window may show before the reply is read.
        self.bridge.sock.sendall((json.dumps(dict(request, id=0)) + "\n").encode())
        while not self.in_sight(title):
            if time.monotonic() - start > 120:
                raise AssertionError(f"{title} never came into sight\n" + program_output(self.home)[-4000:])
            time.sleep(0.002)
        elapsed = (time.monotonic() - start) * 1000
        share = self.drawn(title)
        # The request's own reply (id 0) is read and dropped by the next ask.
        return elapsed, share

    def hide(self, label, title):
        self.page(label, HIDE)
        if not wait_for(lambda: not self.in_sight(title), 30):
            raise AssertionError(f"{title} stayed in sight")


def report(what, ms, budget, extra=""):
    verdict = "within" if ms <= budget else "OVER"
    print(f"{what:<28} {ms:8.1f} ms   budget {budget} ms  {verdict}   {extra}  [{load()}]", flush=True)


def main():
    program = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    print(f"window open bench: {rounds} program run(s), {os.cpu_count()} processors", flush=True)
    for run in range(rounds):
        bench = Bench(program)
        try:
            for label in ("main", "notifications"):
                if not wait_for(lambda: bench.bridge.ask({"eval": READY, "window": label}).get("value"), 120, 0.25):
                    raise AssertionError(f"{label} never loaded\n" + program_output(bench.home)[-4000:])
            for text in ("A few words for the preview.\n", "Another note, opened the second time.\n"):
                bench.ask({"cmd": "add_text_to_stash", "args": {"content": text}})
            items = bench.ask({"cmd": "get_stash_items"})
            quiet = wait_quiet(bench.process.pid)
            print(f"run {run + 1}: the program went quiet {quiet:.1f} s after its pages loaded", flush=True)
            def search(_):
                return {"cmd": "open_stash_search"}, lambda shown: shown == len(items)

            # The second open previews another item, as Space over the next tile does.
            def preview(i):
                return ({"cmd": "open_quick_preview", "args": {"itemId": items[i]["id"]}, "window": "main"},
                        lambda shown: shown == items[i]["name"])

            cases = [("search", search, "Quorvantel Search", "stash-search", SEARCH_ROWS),
                     ("preview", preview, "Quorvantel Preview", "quick-preview", PREVIEW_TITLE)]
            for name, make, title, label, content in cases:
                for i, (round_, budget) in enumerate((("first", FIRST_BUDGET_MS), ("again", AGAIN_BUDGET_MS))):
                    request, has_content = make(i)
                    ms, share = bench.open_timed(request, title)
                    shown = bench.page(label, content)
                    note = f"card drawn {share:.0%}, content {'there' if has_content(shown) else 'MISSING: ' + repr(shown)}"
                    report(f"{name} {round_} open", ms, budget, note)
                    bench.hide(label, title)
            # All four pages loaded: the settings window, the toasts overlay, search and preview.
            pids = tree(bench.process.pid)
            web = [p for p in pids if p != bench.process.pid]
            for pid in web:
                print(f"  {name_of(pid):<20} pid {pid:<7} PSS {kib(pid, 'Pss') / 1024:7.1f} MiB  "
                      f"RSS {kib(pid, 'Rss') / 1024:7.1f} MiB", flush=True)
            total = sum(kib(p, "Pss") for p in web) / 1024
            print(f"web processes together: {len(web)} process(es), PSS {total:.1f} MiB; the program itself "
                  f"PSS {kib(bench.process.pid, 'Pss') / 1024:.1f} MiB  [{load()}]", flush=True)
            # Closed, the search page ends and a fresh one is made at once, hidden, and drawn out
            # of sight; opened once that is done, as a user's next open would come.
            bench.page("stash-search", "window.qvOldPage = true; return true")
            bench.ask({"close": "stash-search"})
            if not wait_for(lambda: bench.bridge.ask({"eval": FRESH_AND_PAINTED, "window": "stash-search"}).get("value") is True,
                            60, 0.05):
                raise AssertionError("no fresh search page was drawn after the close")
            if not wait_for(lambda: not bench.sight.windows_named("Quorvantel Search") or not any(
                    bench.sight.viewable(w) for w in bench.sight.windows_named("Quorvantel Search")), 30):
                raise AssertionError("the fresh search window stayed mapped")
            request, has_content = search(0)
            ms, share = bench.open_timed(request, "Quorvantel Search")
            if not wait_for(lambda: has_content(bench.page("stash-search", SEARCH_ROWS)), 30):
                raise AssertionError("the search made anew never listed the stash")
            report("search open after a close", ms, FIRST_BUDGET_MS, f"card drawn {share:.0%}")
        finally:
            bench.close()


if __name__ == "__main__":
    main()
