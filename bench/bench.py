#!/usr/bin/env python3
"""Start-up and memory benchmark: the client against Chromium's app mode.

Run through bench/run.sh, which builds the Release tree and provides the environment this
script expects: a private D-Bus session with an unlocked gnome-keyring, an Xvfb display, and
BENCH_* variables naming the tree, a scratch directory and two free ports for the hub.

Each run starts one client from a clean state and measures
  * start: from the moment the process was started to the wall-clock time the first section
    page reported its load finished to the development hub (the page stamps its report);
  * PSS of the whole process tree (UI, web, network and helper processes) after 1, 5 and 10
    section pages have loaded and memory has settled.
Our client and Chromium take turns, the order swapping every run, and the table shows the
medians. Only the Python standard library is used.
"""

import argparse
import array
import json
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time
import urllib.error
import urllib.request

# The ten sections (a superadmin sees all of them), in the order they are opened, with the keys
# that open each one in the client's sidebar after the first: End goes to the last section, Up
# walks back to Zakázky, and Home, Down reaches Úkoly without passing the project rows listed
# under it (Home lands on Přehled, which is open already and does not load again).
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
CHECKPOINTS = (1, 5, 10)
ACCOUNT = "superadmin@veltan.test"
LOAD_TIMEOUT = 60.0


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


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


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
    def __init__(self, build, backend_port, pages_port, log_path):
        self.backend = f"http://127.0.0.1:{backend_port}"
        self.pages = f"http://localhost:{pages_port}"
        self._log = open(log_path, "w")
        self.proc = subprocess.Popen(
            [os.path.join(build, "bin", "veltan-devhub"), "--quiet", "--backend-port", str(backend_port),
             "--pages-port", str(pages_port)],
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

    def wait_loaded(self, path, timeout=LOAD_TIMEOUT):
        """The first "loaded" report for `path` (any path when None) after the mark."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            reports = self.control("reports")
            for index in range(self._seen, len(reports)):
                entry = reports[index]
                if entry.get("event") == "loaded" and (path is None or entry.get("path") == path):
                    self._seen = index + 1
                    return entry
            time.sleep(0.05)
        raise BenchError(f"no page reported {path or 'any path'} loaded within {timeout:.0f} s")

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


class Measurement:
    def __init__(self, start_ms, pss, alone, counts, breakdown, signed_in, idle_cpu=None):
        self.start_ms = start_ms
        self.idle_cpu = idle_cpu    # % of one core with 10 open and nothing happening
        self.pss = pss              # checkpoint -> KiB
        self.alone = alone          # checkpoint -> KiB resident if nothing else shared it
        self.counts = counts        # checkpoint -> processes
        self.breakdown = breakdown  # checkpoint -> {process name: KiB}
        self.signed_in = signed_in


def start_figure(first, start):
    """The start-up figure alone: from `start` (wall clock) to the first page's own "at" stamp."""
    return Measurement(first["at"] - start * 1000.0, None, None, None, None, bool(first.get("signedIn")))


def run_figures(pid, home, first, start, hub, open_section):
    """Every figure of one run whose first page has loaded: `open_section(index)` opens the
    index-th section page, which is then awaited; memory is read at each checkpoint once it
    has settled, and the idle CPU at the end."""
    pss, alone, counts, breakdown = {}, {}, {}, {}
    opened = 1
    for checkpoint in CHECKPOINTS:
        while opened < checkpoint:
            open_section(opened)
            hub.wait_loaded(SECTION_PATHS[opened])
            opened += 1
        pss[checkpoint], counts[checkpoint], breakdown[checkpoint] = settled_pss(pid, home)
        alone[checkpoint] = resident_alone_kib(process_tree(pid, home))
    idle = idle_cpu_percent(pid, home)
    return Measurement(first["at"] - start * 1000.0, pss, alone, counts, breakdown, bool(first.get("signedIn")), idle)


class OurClient:
    label = "ours"

    def __init__(self, args, hub, extra_env=None, name="ours"):
        self.binary = os.path.join(args.build, "bin", "veltan-hub")
        self.hub = hub
        self.sandbox = args.sandbox
        self.extra_env = extra_env or {}
        self.label = name
        self.start_only = args.start_only

    def env(self, run_name):
        home, env = fresh_home(self.sandbox, run_name)
        # Quiet, as in the tests: no settings portal and no accessibility bus for GTK.
        env.update(ADW_DISABLE_PORTAL="1", GTK_A11Y="none", NO_AT_BRIDGE="1")
        env.update(self.extra_env)
        return home, env

    def sign_in_once(self):
        """Signs in through the client's own sign-in screen, so the keyring holds a session
        the way a user's would; then quits the client."""
        home, env = self.env("sign-in")
        self.hub.mark()
        proc = subprocess.Popen([self.binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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

    def open_section(self, window, index):
        """Opens the section at `index` in the sidebar as a user would, with the keyboard."""
        focus(window)
        for key in SECTIONS[index][1]:
            xdotool("key", key)

    def measure(self, run_name):
        home, env = self.env(run_name)
        self.hub.mark()
        start = time.time()
        proc = subprocess.Popen([self.binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            first = self.hub.wait_loaded(SECTION_PATHS[0])
            if self.start_only:
                return start_figure(first, start)
            window = wait_window(proc.pid)
            return run_figures(proc.pid, home, first, start, self.hub,
                               lambda index: self.open_section(window, index))
        finally:
            end_tree(proc, home)


class Chromium:
    label = "chromium"

    def __init__(self, args, hub):
        self.hub = hub
        self.sandbox = args.sandbox
        self.start_only = args.start_only

    def command(self, profile, path):
        flags = [
            "chromium", f"--user-data-dir={profile}", f"--app={self.hub.pages}{path}",
            "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-default-apps", "--disable-gpu",
            "--window-size=1400,900", "--password-store=basic",
            # Loopback only: every name but localhost fails to resolve.
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost",
        ]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        return flags

    def measure(self, run_name):
        home, env = fresh_home(self.sandbox, run_name)
        profile = os.path.join(home, "profile")
        self.hub.mark()
        start = time.time()
        proc = subprocess.Popen(self.command(profile, SECTION_PATHS[0]), env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            first = self.hub.wait_loaded(SECTION_PATHS[0])
            if self.start_only:
                return start_figure(first, start)

            def open_window(index):
                # A second launch with the same profile hands its --app URL to the running
                # browser, which opens another app window, and exits.
                subprocess.run(self.command(profile, SECTION_PATHS[index]), env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=30)

            return run_figures(proc.pid, home, first, start, self.hub, open_window)
        finally:
            end_tree(proc, home)


# ------------------------------------------------------------------------------------------
# Report


def command_output(*cmd):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, timeout=20).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return ""


def machine_info(root):
    cpu = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kib = int(re.search(r"MemTotal:\s+(\d+)", f.read()).group(1))
    debian = "?"
    try:
        with open("/etc/debian_version") as f:
            debian = f.read().strip()
    except OSError:
        pass
    renderer = re.search(r"OpenGL renderer string: (.*)", command_output("glxinfo", "-B"))

    def pkg(name):
        return command_output("pkg-config", "--modversion", name) or "?"

    return {
        "cpu": cpu,
        "cores": os.cpu_count(),
        "memory": f"{mem_kib / 1024 / 1024:.1f} GiB",
        "kernel": platform.release(),
        "os": f"Debian {debian}",
        "display": "Xvfb 1920x1200x24, no window manager",
        "gl": renderer.group(1) if renderer else "?",
        "chromium": command_output("chromium", "--version") or "?",
        "webkitgtk": pkg("webkitgtk-6.0"),
        "gtk": pkg("gtk4"),
        "libadwaita": pkg("libadwaita-1"),
        "client": command_output("git", "-C", root, "describe", "--always", "--dirty") or "?",
    }


def mib(kib):
    return kib / 1024.0


def print_table(results, info, runs):
    """Medians per client and the ratios of every other client to Chromium."""
    names = list(results)
    base = "chromium"
    rows = [("start → first page loaded", "ms", lambda m: m.start_ms)]
    with_memory = all(m.pss is not None for ms in results.values() for m in ms)
    if with_memory:
        for checkpoint in CHECKPOINTS:
            noun = "section" if checkpoint == 1 else "sections"
            rows.append((f"PSS, {checkpoint} {noun} open", "MiB", lambda m, c=checkpoint: mib(m.pss[c])))
    with_alone = with_memory and all(
        m.alone[c] is not None for ms in results.values() for m in ms for c in CHECKPOINTS)
    if with_alone:
        for checkpoint in CHECKPOINTS:
            noun = "section" if checkpoint == 1 else "sections"
            rows.append((f"resident alone, {checkpoint} {noun}", "MiB", lambda m, c=checkpoint: mib(m.alone[c])))
    medians = {name: {title: statistics.median(f(m) for m in results[name]) for title, _, f in rows}
               for name in names}

    out = []
    out.append(f"Medians of {runs} runs each, alternating. PSS: total of the whole process tree; resident alone:")
    out.append("distinct pages the tree maps, as PSS would be if no other program shared its libraries.")
    header = ["", *names] + [f"{n}/{base}" for n in names if n != base and base in names]
    table = [header]
    for title, unit, _ in rows:
        line = [title] + [f"{medians[name][title]:.0f} {unit}" for name in names]
        if base in names:
            line += [f"{medians[name][title] / medians[base][title]:.2f}×" for name in names if name != base]
        table.append(line)
    widths = [max(len(r[c]) for r in table) for c in range(len(header))]
    for r in table:
        out.append("  ".join(r[0].ljust(widths[0]) if c == 0 else r[c].rjust(widths[c]) for c in range(len(r))))
    out.append("")
    if not with_memory:
        out.append("Per run (start ms):")
        for name in names:
            out.append(f"  {name}: " + " | ".join(f"{m.start_ms:.0f}" for m in results[name]))
        out.append("")
    for name in names if with_memory else []:
        growth = medians[name]["PSS, 10 sections open"] / medians[name]["PSS, 1 section open"]
        line = f"{name}: 10 sections / 1 section = {growth:.2f}× PSS"
        if with_alone:
            alone = medians[name]["resident alone, 10 sections"] / medians[name]["resident alone, 1 section"]
            line += f", {alone:.2f}× resident alone"
        procs = statistics.median(m.counts[10] for m in results[name])
        idle = statistics.median(m.idle_cpu for m in results[name])
        out.append(line + f"; processes with 10 open: {procs:.0f}; idle CPU with 10 open: {idle:.1f} % of a core")
    out.append("")
    if with_memory:
        out.append("PSS by process with 10 open (the run with the median total), MiB:")
    for name in names if with_memory else []:
        runs_by_total = sorted(results[name], key=lambda m: m.pss[10])
        middle = runs_by_total[len(runs_by_total) // 2].breakdown[10]
        parts = sorted(middle.items(), key=lambda item: -item[1])
        out.append(f"  {name}: " + ", ".join(f"{proc} {mib(kib):.0f}" for proc, kib in parts))
    if with_memory:
        out.append("")
        out.append("Per run (start ms; PSS MiB at 1/5/10):")
    for name in names if with_memory else []:
        cells = [f"{m.start_ms:.0f}; {mib(m.pss[1]):.0f}/{mib(m.pss[5]):.0f}/{mib(m.pss[10]):.0f}"
                 for m in results[name]]
        out.append(f"  {name}: " + " | ".join(cells))
    out.append("")
    out.append("Machine:")
    for key, value in info.items():
        out.append(f"  {key}: {value}")
    text = "\n".join(out)
    print(text, flush=True)
    return medians, text


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--variant", action="append", default=[],
                        help="also measure our client with extra environment: NAME:VAR=VALUE[,VAR=VALUE...]")
    parser.add_argument("--skip-chromium", action="store_true")
    parser.add_argument("--skip-ours", action="store_true")
    parser.add_argument("--start-only", action="store_true", help="measure start-up only, no memory")
    args = parser.parse_args()
    args.build = os.environ["BENCH_BUILD"]
    args.sandbox = os.environ["BENCH_SANDBOX"]
    root = os.environ["BENCH_ROOT"]

    load_before = os.getloadavg()[0]
    hub = Hub(args.build, int(os.environ["BENCH_BACKEND_PORT"]), int(os.environ["BENCH_PAGES_PORT"]),
              os.path.join(args.build, "bench-devhub.log"))
    try:
        clients = []
        if not args.skip_ours:
            clients.append(OurClient(args, hub))
            for spec in args.variant:
                name, _, assignments = spec.partition(":")
                extra = dict(item.split("=", 1) for item in assignments.split(",") if item)
                clients.append(OurClient(args, hub, extra, name))
        if not args.skip_chromium:
            clients.append(Chromium(args, hub))

        if not args.skip_ours:
            log("Signing in once through the client's sign-in screen ...")
            clients[0].sign_in_once()

        results = {c.label: [] for c in clients}
        for run in range(args.runs):
            order = clients if run % 2 == 0 else list(reversed(clients))
            for client in order:
                m = client.measure(f"{client.label}-{run + 1}")
                results[client.label].append(m)
                memory = "" if m.pss is None else (
                    ", PSS " + "/".join(f"{mib(m.pss[c]):.0f}" for c in CHECKPOINTS) + " MiB")
                log(f"run {run + 1} {client.label}: start {m.start_ms:.0f} ms{memory}, "
                    + ("signed in" if m.signed_in else "not signed in"))
        info = machine_info(root)
        # Other work on the machine shows in the start-up times and, through shared pages, in PSS.
        info["load average"] = f"{load_before:.1f} at the start, {os.getloadavg()[0]:.1f} at the end (1-minute)"
        medians, text = print_table(results, info, args.runs)
        stamp = time.strftime("%Y%m%d-%H%M%S")
        with open(os.path.join(args.build, f"bench-{stamp}.txt"), "w") as f:
            f.write(text + "\n")
        with open(os.path.join(args.build, f"bench-{stamp}.json"), "w") as f:
            json.dump({"machine": info, "runs": {name: [vars(m) for m in ms] for name, ms in results.items()}}, f,
                      indent=1)
    finally:
        hub.stop()


if __name__ == "__main__":
    try:
        main()
    except BenchError as error:
        log(f"benchmark failed: {error}")
        sys.exit(1)
