"""The test bridge's client side, shared by the Python tests that drive quorvantel_bridged: one
JSON request a line, answered by id; event lines met on the way are kept in order."""
import json
import os
import signal
import socket
import subprocess
import time


def wait_for(check, timeout=15.0, step=0.1):
    end = time.monotonic() + timeout
    while True:
        value = check()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


# True once the window's view is on the page and a listen of the event there has been answered:
# views register theirs as they mount, and a window's messages keep their order.
LISTENING = """
    if (!document.querySelector('[data-view]')) return false;
    const stop = await window.qvBridge.listen(%s, () => {});
    stop();
    return true"""


def listening(ask, window, event):
    answer = ask({"eval": LISTENING % json.dumps(event), "window": window})
    return bool(answer.get("ok") and answer.get("value"))


def start_xvfb(screen):
    """A display of its own, `screen` as "WIDTHxHEIGHTxDEPTH": the server and the display's name."""
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    display = ":" + xvfb.stdout.readline().decode().strip()
    xvfb.stdout.close()
    return xvfb, display


def bridged_environment(env, home, socket_path):
    """`env` with the program's home and XDG folders in `home`, its test bridge at `socket_path`,
    no accessibility bus and no session bus."""
    out = dict(env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_STATE_HOME=os.path.join(home, "state"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_RUNTIME_DIR=home, NO_AT_BRIDGE="1", QV_TEST_BRIDGE=socket_path)
    out.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return out


def program_output(home):
    """What a program run in `home` printed (out.log) and logged so far."""
    text = ""
    logs = os.path.join(home, "state", "com.quorvantel.desktop", "logs")
    paths = [os.path.join(home, "out.log")]
    if os.path.isdir(logs):
        paths += [os.path.join(logs, name) for name in sorted(os.listdir(logs))]
    for path in paths:
        with open(path, errors="replace") as f:
            text += f.read()
    return text


def end_program(process, timeout):
    """Asks the program to end as the session would, and kills it when it does not in time."""
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class BridgeClient:
    def __init__(self, socket_path, timeout=30):
        if not wait_for(lambda: os.path.exists(socket_path), timeout):
            raise RuntimeError("the bridge never listened")
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(socket_path)
        # Read-only: a text file open for both would drop lines it had read ahead at each write.
        self.lines = self.sock.makefile("r", encoding="utf-8")
        self.next_id = 1
        self.events = []

    def ask(self, request):
        request = dict(request, id=self.next_id)
        self.next_id += 1
        self.sock.sendall((json.dumps(request) + "\n").encode())
        while True:
            line = self.lines.readline()
            if not line:
                raise RuntimeError("the bridge closed")
            message = json.loads(line)
            if "event" in message and "id" not in message:
                self.events.append(message)
            elif message.get("id") == request["id"]:
                return message

    def close(self):
        try:
            self.lines.close()
            self.sock.close()
        except OSError:
            pass
