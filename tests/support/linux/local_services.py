"""The local HTTPS services that quorvantel_local_services is built against: servers on the
fixed ports of the build's local-services folder, with certificates signed by its CA (or by
nobody it trusts), and the folder's minisign key to sign update packages with."""
import base64
import json
import os
import shutil
import subprocess
import sys
import time

import product_session

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "https", "server.py")


def arguments():
    """The program and the local-services folder, taken off the command line."""
    return sys.argv.pop(1), sys.argv.pop(1)


def prepare(program, folder, home="home"):
    """A product session that runs a copy of `program` (the copy is what an update replaces),
    the services of `folder`, and the folder the servers serve; the caller closes both."""
    session = product_session.Session(program, home=home)
    session.program = session.path("bin", "quorvantel")
    os.makedirs(os.path.dirname(session.program))
    shutil.copy2(program, session.program)
    for sub in ("services", "served"):
        os.makedirs(session.path(sub))
    return session, Services(folder, session.path("services")), session.path("served")


def run(*args):
    subprocess.run(args, check=True, capture_output=True)


class Services:
    def __init__(self, folder, scratch):
        """`folder`: the build's local-services folder; `scratch`: where certificates, logs and
        served files of this run go."""
        self.folder = folder
        self.scratch = scratch
        with open(os.path.join(folder, "services.json")) as f:
            self.ports = json.load(f)
        self.servers = {}

    def origin(self, name):
        return f"https://localhost:{self.ports[name]}"

    def certificate(self, name, host="localhost", trusted=True):
        """A leaf certificate for `host`, signed by the build's CA or, untrusted, by itself."""
        key, cert = (os.path.join(self.scratch, name + ext) for ext in (".key", ".pem"))
        ext = os.path.join(self.scratch, name + ".ext")
        with open(ext, "w") as f:
            f.write(f"subjectAltName=DNS:{host}\nbasicConstraints=CA:FALSE\n")
        csr = os.path.join(self.scratch, name + ".csr")
        run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
            "/CN=" + host, "-keyout", key, "-out", csr)
        signer = (["-CA", os.path.join(self.folder, "ca.pem"), "-CAkey", os.path.join(self.folder, "ca.key"),
                   "-CAcreateserial", "-CAserial", os.path.join(self.scratch, "ca.srl")]
                  if trusted else ["-signkey", key])
        run("openssl", "x509", "-req", "-days", "2", "-in", csr, *signer, "-extfile", ext, "-out", cert)
        return cert, key

    def serve(self, name, root, trusted=True, host="localhost"):
        """A server on the port of origin `name` (in place of the one there), serving `root`,
        its certificate for `host`; its request log's path."""
        if name in self.servers:
            self.stop(name)
        cert, key = self.certificate(name, host, trusted)
        log = os.path.join(self.scratch, name + ".requests")
        open(log, "w").close()
        process = subprocess.Popen([sys.executable, SERVER, "--cert", cert, "--key", key, "--log", log, "--root", root,
                                    "--port", str(self.ports[name])],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.servers[name] = process
        line = process.stdout.readline().decode().strip()
        if line != str(self.ports[name]):
            raise AssertionError(f"the {name} server did not start on {self.ports[name]}: "
                                 + line + process.stderr.read().decode())
        return log

    def stop(self, name):
        process = self.servers.pop(name)
        process.stdin.close()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        process.stdout.close()
        process.stderr.close()

    def sign(self, package, trusted_comment=None, key=None):
        """The base64 of `package`'s minisign signature file, as a manifest carries it."""
        args = ["minisign", "-S", "-s", key or os.path.join(self.folder, "update.key"), "-m", package,
                "-x", package + ".minisig"]
        if trusted_comment is not None:
            args += ["-t", trusted_comment]
        run(*args)
        with open(package + ".minisig", "rb") as f:
            return base64.b64encode(f.read()).decode()

    def other_key(self):
        """A minisign key the program does not know; its secret key's path."""
        secret = os.path.join(self.scratch, "other.key")
        if not os.path.exists(secret):
            run("minisign", "-G", "-W", "-f", "-p", os.path.join(self.scratch, "other.pub"), "-s", secret)
        return secret

    def close(self):
        for name in list(self.servers):
            self.stop(name)

def requests(log):
    """The requests a server logged, oldest first."""
    with open(log) as f:
        return [json.loads(line) for line in f if line.strip()]


def wait_for_requests(log, count, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        got = requests(log)
        if len(got) >= count:
            return got
        time.sleep(0.1)
    return requests(log)
