"""Pieces shared by the benchmark (bench.py) and the workday soak (soak.py): the process tree
and its memory, the development hub, keyboard input through xdotool, fresh homes, and the two
programs they drive (the client and the floor, a bare WebKitGTK program).

Both run inside the environment bench/lib/desktop.sh provides: a private D-Bus session with an
unlocked gnome-keyring, an Xvfb display, and BENCH_* variables naming the tree, a scratch
directory and two free ports for the hub. Only the Python standard library is used.
"""

import array
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.request

# The ten sections (a superadmin sees all of them), in the order they are opened, with the keys
# that open each one in the client's sidebar after the first: End goes to the last section, Up
# walks back to Zakázky, and Home, Down reaches Úkoly without passing the project rows listed
# under it (Home lands on Přehled, which is open already and does not load again). The floor's
# list holds the same sections in the same order without project rows, so the same keys apply.
SECTIONS = [
    ("/", []),
    ("/nastaveni", ["End"]),
    ("/provoz", ["Up"]),
    ("/finance", ["Up"]),
    ("/reporty", ["Up"]),
    ("/montaze", ["Up"]),
    ("/zakaznici", ["Up"]),
    ("/nabidky", ["Up"]),
    ("/zakazky", ["Up"]),
    ("/ukoly", ["Home", "Down"]),
]
SECTION_PATHS = [path for path, _ in SECTIONS]
# The sections that stand next to each other in both sidebars, top to bottom: switching between
# them with Up and Down never passes a project row.
ADJACENT_SECTIONS = ["/zakazky", "/nabidky", "/zakaznici", "/montaze", "/reporty", "/finance", "/provoz",
                     "/nastaveni"]
ACCOUNT = "superadmin@veltan.test"
ANON_KEY = "devhub-anon-key"
# The client's storage key for a backend on 127.0.0.1 (AppConfig::storageKey).
STORAGE_KEY = "sb-127-auth-token"
LOAD_TIMEOUT = 60.0
# Where the client keeps what it found about the display's OpenGL, below XDG_CACHE_HOME.
RENDERING_MEMO = os.path.join("cz.veltan.Hub", "rendering")


def log(*args):
    print(*args, file=sys.stderr, flush=True)


class BenchError(RuntimeError):
    pass


# ------------------------------------------------------------------------------------------
# Processes and memory


def stat_fields(pid):
    """The fields of /proc/<pid>/stat after the command name (state, ppid, …), or None when
    the process is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read().decode("utf-8", "replace")
    except OSError:
        return None
    # The command name may contain spaces and parentheses; the fields after it do not.
    return stat[stat.rfind(")") + 2:].split()


def all_processes():
    """Maps every visible pid to its parent pid."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        fields = stat_fields(entry)
        if fields:
            parents[int(entry)] = int(fields[1])
    return parents


def process_home(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            for item in f.read().split(b"\0"):
                if item.startswith(b"HOME="):
                    return item[5:].decode("utf-8", "replace")
    except OSError:
        pass
    return None


def process_tree(root_pid, home):
    """The root and all its descendants, plus processes that were started with the run's
    private HOME but reparented away from the tree (helpers that detach themselves)."""
    parents = all_processes()
    children = {}
    for pid, ppid in parents.items():
        children.setdefault(ppid, []).append(pid)
    tree = set()
    stack = [root_pid]
    while stack:
        pid = stack.pop()
        if pid in tree or pid not in parents:
            continue
        tree.add(pid)
        stack.extend(children.get(pid, []))
    for pid in parents:
        if pid not in tree and pid != os.getpid() and process_home(pid) == home:
            tree.add(pid)
    return tree


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def rollup_kib(pid, field="Pss"):
    """One field of /proc/<pid>/smaps_rollup in KiB (Pss, Anonymous, Rss, …); 0 when the process
    is gone."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kib(pid):
    return rollup_kib(pid, "Pss")


def tree_pss(root_pid, home):
    """Total PSS in KiB of the tree, the number of processes counted, and KiB per process
    name (which shows where the memory goes)."""
    total, by_name = 0, {}
    pids = process_tree(root_pid, home)
    for pid in pids:
        kib = pss_kib(pid)
        total += kib
        name = process_name(pid)
        by_name[name] = by_name.get(name, 0) + kib
    return total, len(pids), by_name


def resident_alone_kib(pids):
    """The memory the tree would hold if nothing outside it shared its pages: the number of
    distinct physical pages mapped by any of its processes. PSS divides a page shared with
    other programs (other WebKit or GTK programs running meanwhile) among all of them, so
    PSS moves with whatever else runs; this does not. Needs root to see page frame numbers;
    None otherwise."""
    frames = set()
    present_bit, pfn_mask = 1 << 63, (1 << 55) - 1
    for pid in pids:
        try:
            ranges, current = [], None
            with open(f"/proc/{pid}/smaps") as f:
                for line in f:
                    match = re.match(r"^([0-9a-f]+)-([0-9a-f]+) ", line)
                    if match:
                        current = (int(match.group(1), 16) // 4096, int(match.group(2), 16) // 4096)
                    elif line.startswith("Rss:") and int(line.split()[1]) > 0:
                        ranges.append(current)
            fd = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
        except OSError:
            continue
        try:
            for first, end in ranges:
                page = first
                while page < end:
                    count = min(end - page, 1 << 16)
                    entries = array.array("Q", os.pread(fd, count * 8, page * 8))
                    frames.update(e & pfn_mask for e in entries if e & present_bit)
                    page += count
        except OSError:
            pass
        finally:
            os.close(fd)
    frames.discard(0)
    if not frames:
        return None
    return len(frames) * (os.sysconf("SC_PAGE_SIZE") // 1024)


def tree_cpu_seconds(pids):
    """User and system CPU time the processes have used so far, in seconds."""
    ticks = 0
    for pid in pids:
        fields = stat_fields(pid)
        if fields:
            ticks += int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


def idle_cpu_percent(root_pid, home, seconds=10.0):
    """Share of one core the tree uses while nobody touches it: what timers and animations
    cost a client that sits open all day."""
    pids = process_tree(root_pid, home)
    before = tree_cpu_seconds(pids)
    time.sleep(seconds)
    return 100.0 * (tree_cpu_seconds(pids) - before) / seconds


def settled_pss(root_pid, home, minimum=15.0, maximum=45.0, interval=1.0, window=5):
    """Waits until the tree's PSS stops moving and returns that value: at least `minimum`
    seconds after the call (WebKit drops the drawing of a hidden view 10 s after it was last
    painted, and Chromium has delayed clean-ups of its own), then until `window` samples a
    second apart lie within 1 % of each other, or `maximum` seconds have passed."""
    start = time.monotonic()
    samples = []
    while True:
        time.sleep(interval)
        pss, count, by_name = tree_pss(root_pid, home)
        samples.append(pss)
        elapsed = time.monotonic() - start
        recent = samples[-window:]
        steady = len(recent) == window and max(recent) - min(recent) <= 0.01 * max(recent)
        if (elapsed >= minimum and steady) or elapsed >= maximum:
            return pss, count, by_name


def end_tree(proc, home, timeout=15.0):
    """Ends a client: SIGTERM to its root, then waits for the whole tree to go; anything left
    after the timeout is killed by its pid."""
    pids = process_tree(proc.pid, home)
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        proc.poll()
        alive = [p for p in pids if os.path.exists(f"/proc/{p}") and p != proc.pid]
        if proc.returncode is not None and not alive:
            return
        time.sleep(0.1)
    for pid in process_tree(proc.pid, home) | pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    proc.wait(timeout=5)


# ------------------------------------------------------------------------------------------
# The development hub


class Hub:
    def __init__(self, build, backend_port, pages_port, log_path, extra_args=()):
        self.backend = f"http://127.0.0.1:{backend_port}"
        self.pages = f"http://localhost:{pages_port}"
        self._log = open(log_path, "w")
        self.proc = subprocess.Popen(
            # A code may be requested again at once: the floor signs in right after the client.
            [os.path.join(build, "bin", "veltan-devhub"), "--quiet", "--backend-port", str(backend_port),
             "--pages-port", str(pages_port), "--resend-interval", "0", *extra_args],
            stdout=subprocess.PIPE, stderr=self._log, text=True)
        for line in self.proc.stdout:
            if line.strip() == "ready":
                break
        else:
            raise BenchError(f"the development hub did not start; see {log_path}")
        self._seen = 0

    def control(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.backend + "/__control/" + path, data=data,
                                         method="GET" if body is None else "POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as response:
            text = response.read().decode()
        return json.loads(text) if text else None

    def mailbox_code(self, email):
        try:
            return self.control("mailbox?email=" + urllib.request.quote(email))["code"]
        except urllib.error.HTTPError:
            return None

    def mark(self):
        """Forgets the reports made so far; wait_loaded only looks at later ones."""
        self._seen = len(self.control("reports"))

    def wait_report(self, matches, timeout=LOAD_TIMEOUT, what="the awaited report"):
        """The first report after the mark for which `matches(report)` holds; the mark then
        moves past it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            reports = self.control("reports")
            for index in range(self._seen, len(reports)):
                if matches(reports[index]):
                    self._seen = index + 1
                    return reports[index]
            time.sleep(0.02)
        raise BenchError(f"no page made {what} within {timeout:.0f} s")

    def wait_loaded(self, path, timeout=LOAD_TIMEOUT):
        """The first "loaded" report for `path` (any path when None) after the mark."""
        return self.wait_report(lambda r: r.get("event") == "loaded" and (path is None or r.get("path") == path),
                                timeout, f"a \"loaded\" report for {path or 'any path'}")

    def wait_shown(self, path, timeout=LOAD_TIMEOUT):
        """The first report after the mark that the page at `path` became visible."""
        return self.wait_report(
            lambda r: r.get("event") == "visibility" and r.get("state") == "visible" and r.get("path") == path,
            timeout, f"a \"visible\" report for {path}")

    def auth(self, path, body):
        request = urllib.request.Request(self.backend + "/auth/v1/" + path, data=json.dumps(body).encode(),
                                         method="POST",
                                         headers={"Content-Type": "application/json", "apikey": ANON_KEY})
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.loads(response.read().decode() or "null")

    def signed_in_session(self, email):
        """A fresh session of `email` straight from the backend, as the hub's web client keeps
        it in its storage. Never printed: it holds the tokens."""
        self.auth("otp", {"email": email})
        code = self.mailbox_code(email)
        if code is None:
            raise BenchError("the hub mailed no code")
        return self.auth("verify", {"type": "email", "email": email, "token": code})

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._log.close()


# ------------------------------------------------------------------------------------------
# X11 input through xdotool


def xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise BenchError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout.strip()


def wait_window(pid, timeout=30.0):
    """The first mapped top-level window of a process."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = xdotool("search", "--onlyvisible", "--pid", str(pid), check=False)
        if out:
            return out.split()[0]
        time.sleep(0.05)
    raise BenchError(f"process {pid} showed no window within {timeout:.0f} s")


def focus(window):
    # Xvfb runs no window manager: focus follows the pointer, so put it over the window too.
    xdotool("windowfocus", "--sync", window, check=False)
    xdotool("mousemove", "--window", window, "700", "450")


def wait_keyring_item(timeout=15.0):
    """Waits until the keyring's default collection holds an item (the stored session)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
             "/org/freedesktop/secrets/collection/login", "--method", "org.freedesktop.DBus.Properties.Get",
             "org.freedesktop.Secret.Collection", "Items"], capture_output=True, text=True).stdout
        if "objectpath '" in out:
            return
        time.sleep(0.2)
    raise BenchError("the client stored no session in the keyring")


# ------------------------------------------------------------------------------------------
# The clients


def fresh_home(sandbox, name):
    home = os.path.join(sandbox, "runs", name)
    shutil.rmtree(home, ignore_errors=True)
    for sub in ("data", "config", "cache", "runtime"):
        os.makedirs(os.path.join(home, "." + sub), exist_ok=True)
    os.chmod(os.path.join(home, ".runtime"), 0o700)
    env = dict(os.environ)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".data"), XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=os.path.join(home, ".runtime"))
    return home, env




def keep_file(source, target):
    """Copies `source` to `target` (folders made as needed) when it exists."""
    if os.path.exists(source):
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(source, target)


def software_opengl():
    """Whether the display's OpenGL is a software emulation (or absent): then the client draws
    without it, and so does the floor."""
    out = subprocess.run(["glxinfo", "-B"], capture_output=True, text=True).stdout
    match = re.search(r"OpenGL renderer string: (.*)", out)
    if not match:
        return True
    renderer = match.group(1).lower()
    return any(name in renderer for name in ("llvmpipe", "softpipe", "swrast", "software rasterizer",
                                             "basic render driver"))


# ------------------------------------------------------------------------------------------
# The programs


class ClientProgram:
    """The client: started from a fresh home (the keyring keeps the stored session), optionally
    with the rendering memo a previous start left, as a user's second and later starts have."""

    def __init__(self, build, sandbox, hub, extra_env=None, keep_rendering_memo=True):
        self.binary = os.path.join(build, "bin", "veltan-hub")
        self.sandbox = sandbox
        self.hub = hub
        self.extra_env = extra_env or {}
        self.keep_rendering_memo = keep_rendering_memo

    def env(self, run_name):
        home, env = fresh_home(self.sandbox, run_name)
        # Quiet, as in the tests: no settings portal and no accessibility bus for GTK.
        env.update(ADW_DISABLE_PORTAL="1", GTK_A11Y="none", NO_AT_BRIDGE="1")
        env.update(self.extra_env)
        if self.keep_rendering_memo:
            first = os.path.join(self.sandbox, "runs", "sign-in", ".cache", RENDERING_MEMO)
            keep_file(first, os.path.join(home, ".cache", RENDERING_MEMO))
        return home, env

    def launch(self, home, env):
        return subprocess.Popen([self.binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def sign_in_once(self):
        """Signs in through the client's own sign-in screen, so the keyring holds a session
        the way a user's would; then quits the client. Its home keeps the rendering memo of
        this first start."""
        home, env = self.env("sign-in")
        self.hub.mark()
        proc = self.launch(home, env)
        try:
            window = wait_window(proc.pid)
            # The sign-in screen follows the loading screen once the keyring said it holds
            # nothing; keys typed before that are lost, so try again until a code is mailed.
            code = None
            for _ in range(5):
                time.sleep(1.0)
                focus(window)
                xdotool("key", "ctrl+a")
                xdotool("type", "--delay", "20", ACCOUNT)
                xdotool("key", "Return")
                deadline = time.monotonic() + 5
                while code is None and time.monotonic() < deadline:
                    time.sleep(0.2)
                    code = self.hub.mailbox_code(ACCOUNT)
                if code is not None:
                    break
            if code is None:
                raise BenchError("the client did not request a sign-in code")
            time.sleep(0.5)
            focus(window)
            xdotool("type", "--delay", "20", code)
            xdotool("key", "Return")
            entry = self.hub.wait_loaded(None)
            if not entry.get("signedIn"):
                raise BenchError("the first page after signing in was not signed in")
            wait_keyring_item()
        finally:
            end_tree(proc, home)


class FloorProgram:
    """The floor (bench/floor): the same pages in related web views in a stack, a plain list of
    the sections to switch with, nothing else. Signed in through a user script that writes the
    same session document into the pages' storage before they start, as the client's does."""

    def __init__(self, build, sandbox, hub, software):
        self.binary = os.path.join(build, "bin", "veltan-bench-floor")
        self.sandbox = sandbox
        self.hub = hub
        self.software = software
        self.script = None

    def prepare(self):
        """Signs in once through the backend and writes the session script, readable only by
        us, into the scratch directory."""
        session = self.hub.signed_in_session(ACCOUNT)
        source = ("window.__VELTAN_APP__ = { platform: 'linux', version: 'floor', bars: 'native' };\n"
                  f"try {{ localStorage.setItem({json.dumps(STORAGE_KEY)}, {json.dumps(json.dumps(session))});\n"
                  "  localStorage.setItem('theme', 'system'); } catch (e) {}\n")
        self.script = os.path.join(self.sandbox, "floor-session.js")
        fd = os.open(self.script, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(source)

    def env(self, run_name):
        home, env = fresh_home(self.sandbox, run_name)
        env.update(ADW_DISABLE_PORTAL="1", GTK_A11Y="none", NO_AT_BRIDGE="1")
        return home, env

    def launch(self, home, env):
        command = [self.binary, self.hub.pages]
        if self.software:
            command.append("--software")
        if self.script:
            command += ["--user-script", self.script]
        return subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
