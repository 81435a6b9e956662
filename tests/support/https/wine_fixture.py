#!/usr/bin/env python3
"""Local HTTPS servers for the Windows tests under wine, started once for the whole test run.

  wine_fixture.py start DIR WINE_TEST PREFIX CA_IMPORT_EXE
  wine_fixture.py stop DIR

start makes a CA and three certificates in DIR (good and wrong_host signed by the CA, one
self-signed), starts server.py once per certificate, writes "NAME PORT" lines to
DIR/servers.txt and puts the CA into the prefix's CurrentUser Root store; wine trusts it only
in processes started after that. The servers end with stop, or after 30 minutes if stop
never comes.
"""
import os
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = {"good": "localhost", "wrong_host": "wrong.example", "self_signed": "localhost"}


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(d):
    ca, ca_key = os.path.join(d, "ca.pem"), os.path.join(d, "ca.key")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=Quorvantel-Test-CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            "-keyout", ca_key, "-out", ca)
    for name, host in NAMES.items():
        base = os.path.join(d, name)
        with open(base + ".ext", "w") as f:
            f.write("subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\n" % host)
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=" + host, "-keyout", base + ".key",
                "-out", base + ".csr")
        signer = ["-signkey", base + ".key"] if name == "self_signed" else \
            ["-CA", ca, "-CAkey", ca_key, "-CAcreateserial"]
        openssl("x509", "-req", "-days", "2", "-in", base + ".csr", *signer, "-extfile", base + ".ext",
                "-out", base + ".pem")
    return ca


def start(d, wine_test, prefix, ca_import):
    stop(d)
    os.makedirs(d, exist_ok=True)
    ca = make_certificates(d)
    lines = []
    for name in NAMES:
        base = os.path.join(d, name)
        # The server ends when its standard input closes: here, when the sleep before it ends.
        command = "sleep 1800 | exec %s %s --cert %s --key %s --log %s" % (sys.executable,
            os.path.join(HERE, "server.py"), base + ".pem", base + ".key", base + ".log")
        server = subprocess.Popen(["sh", "-c", command], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        port = server.stdout.readline().decode().strip()
        if not port.isdigit():
            sys.exit("wine_fixture: the %s server did not start" % name)
        with open(os.path.join(d, name + ".pgid"), "w") as f:
            f.write(str(server.pid))
        lines.append("%s %s\n" % (name, port))
    imported = subprocess.run([wine_test, "--prefix", prefix, ca_import, ca], capture_output=True, text=True)
    if imported.returncode != 0:
        sys.exit("wine_fixture: the CA import failed: " + (imported.stdout + imported.stderr).strip())
    # Written last: a test that finds the file finds working servers behind it.
    with open(os.path.join(d, "servers.txt"), "w") as f:
        f.writelines(lines)
    print("wine_fixture: servers " + " ".join(l.strip() for l in lines))


def stop(d):
    if not os.path.isdir(d):
        return
    for entry in os.listdir(d):
        if entry.endswith(".pgid"):
            with open(os.path.join(d, entry)) as f:
                try:
                    os.killpg(int(f.read().strip()), signal.SIGTERM)
                except (ValueError, ProcessLookupError, PermissionError):
                    pass
            os.remove(os.path.join(d, entry))
    try:
        os.remove(os.path.join(d, "servers.txt"))
    except FileNotFoundError:
        pass


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "start":
        start(*sys.argv[2:])
    elif len(sys.argv) == 3 and sys.argv[1] == "stop":
        stop(sys.argv[2])
    else:
        sys.exit(__doc__)
