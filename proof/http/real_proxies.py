"""tinyproxy and squid with Basic and Digest, on free ports of 127.0.0.1; each ends with the run."""
import hashlib
import shutil
import socket
import subprocess
import tempfile
import time
from pathlib import Path

from row import GOOD, HANG, HEAD, LOST, STATUS, TIMEOUT, Row, grouped, honest, says
from rows_redirects import https_server

START_SECONDS = 20
NAME, PASSWORD, REALM = "name", "secret", "proxy"
SBIN = "/usr/sbin:/usr/local/sbin:/usr/bin:/usr/local/bin"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def squid_helper(name):
    paths = [Path(folder) / "squid" / name for folder in ("/usr/lib", "/usr/lib64", "/usr/libexec")]
    return next((path for path in paths if path.exists()), paths[0])


class RealProxies:
    """The proxies that are installed, by name, and the names of those that are not."""

    def __enter__(self):
        self.folder = Path(tempfile.mkdtemp(prefix="tallow-proxies"))
        self.folder.chmod(0o755)  # squid drops its rights when root starts it
        self.processes, self.ports, self.missing = [], {}, []
        starts = {"tinyproxy": [("tinyproxy", self.tinyproxy, "")],
                  "squid": [("squid with Basic", self.squid, "basic"), ("squid with Digest", self.squid, "digest")]}
        for program, variants in starts.items():
            path = shutil.which(program, path=SBIN)
            if path is None:
                self.missing.append(program)
                continue
            if program == "squid" and not Path("/dev/shm").stat().st_mode & 0o002:
                print("squid cannot run here: /dev/shm is not writable for its user", flush=True)
                continue
            for name, start, scheme in variants:
                self.ports[name] = start(path, scheme)
        for name, port in list(self.ports.items()):
            self.wait_for(name, port)
        return self

    def __exit__(self, *_):
        for process in self.processes:
            process.terminate()
        for process in self.processes:
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, *command):
        log = open(self.folder / f"log{len(self.processes)}", "wb")  # pylint: disable=consider-using-with
        self.processes.append(subprocess.Popen(command, cwd=self.folder, stdout=log, stderr=log,
                                               stdin=subprocess.DEVNULL))

    def wait_for(self, name, port):
        end = time.monotonic() + START_SECONDS
        while time.monotonic() < end:
            try:
                socket.create_connection(("127.0.0.1", port), 1).close()
                return
            except OSError:
                time.sleep(0.05)
        logs = " | ".join((self.folder / f"log{number}").read_text()[-300:] for number in range(len(self.processes)))
        self.missing.append(f"{name} (it does not start: {logs})")
        del self.ports[name]

    def tinyproxy(self, path, _scheme):
        port = free_port()
        (self.folder / "tinyproxy.conf").write_text(
            f"Port {port}\nListen 127.0.0.1\nTimeout 30\nMaxClients 50\nAllow 127.0.0.1\n"
            f"BasicAuth {NAME} {PASSWORD}\n")
        self.start(path, "-d", "-c", str(self.folder / "tinyproxy.conf"))
        return port

    def squid(self, path, scheme):
        port, folder = free_port(), self.folder / scheme
        folder.mkdir()
        folder.chmod(0o777)
        if scheme == "basic":
            secret = subprocess.run(["openssl", "passwd", "-apr1", PASSWORD], capture_output=True, text=True,
                                    check=True).stdout
            (folder / "logins").write_text(f"{NAME}:{secret}")
            helper = squid_helper("basic_ncsa_auth")
        else:
            secret = hashlib.md5(f"{NAME}:{REALM}:{PASSWORD}".encode()).hexdigest()
            (folder / "logins").write_text(f"{NAME}:{REALM}:{secret}\n")
            helper = f"{squid_helper('digest_file_auth')} -c"
        (folder / "squid.conf").write_text(f"""
http_port 127.0.0.1:{port}
pid_filename {folder}/pid
access_log none
cache_log {folder}/cache.log
cache deny all
cache_mem 1 MB
shutdown_lifetime 0 seconds
visible_hostname proxy.example
connect_timeout 5 seconds
auth_param {scheme} program {helper} {folder}/logins
auth_param {scheme} children 2 startup=1
auth_param {scheme} realm {REALM}
acl known proxy_auth REQUIRED
http_access allow known
http_access deny all
""")
        self.start(path, "-N", "-f", str(folder / "squid.conf"))
        return port

    def rows(self):
        """With right and wrong logins, to honest and faulty responders, over http and https."""
        rows = []
        for name, port in list(self.ports.items()):
            at_proxy = ["--proxy", f"http://127.0.0.1:{port}"]
            right = [*at_proxy, "--proxy-user", NAME, "--proxy-password-file", "password"]
            wrong = [*at_proxy, "--proxy-user", "nobody", "--proxy-password-file", "password"]
            in_address = ["--proxy", f"http://{NAME}:{PASSWORD}@127.0.0.1:{port}"]
            # tinyproxy answers a wrong login with 401 in place of 407.
            for scheme, tls in (("http", None), ("https", https_server)):
                def row(what, serve, expected, options=right, text="", **parts):
                    return Row(f"{name}, {scheme}: {what}", serve, expected, text, options=options, tls=tls, **parts)
                rows += [
                    row("right login", honest, GOOD),
                    row("right login, four certificates", honest, [GOOD] * 4, kind="many"),
                    row("login in the address", honest, GOOD, in_address),
                    row("wrong login", honest, STATUS, wrong, "" if name == "tinyproxy" else "proxy"),
                    row("no login", honest, STATUS, at_proxy, "proxy"),
                    row("silent responder", says(HANG), TIMEOUT),
                    row("responder that closes", says(), (STATUS, LOST)),
                    row("cut body", says(HEAD, "0"), LOST),
                    row("responder at a closed port", honest, STATUS, kind="closed"),
                ]
                if "Digest" in name:
                    rows.append(row("policy denies Digest", honest, STATUS, text="proxy", http=407,
                                    policy={"ProxyAuthDenyDigest": True}))
        return grouped("real proxies", rows)
