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
import json
import os
import platform
import re
import statistics
import subprocess
import sys
import time

from harness import (ADJACENT_SECTIONS, SECTIONS, SECTION_PATHS, BenchError, ClientProgram, FloorProgram, Hub,
                     end_tree, focus, fresh_home, idle_cpu_percent, log, process_tree, resident_alone_kib,
                     settled_pss, software_opengl, tree_cpu_seconds, wait_window, xdotool)

CHECKPOINTS = (1, 5, 10)
SWITCHES = 100


# ------------------------------------------------------------------------------------------
# Measurements


class Measurement:
    def __init__(self, start_ms, pss, alone, counts, breakdown, signed_in, idle_cpu=None, switches=None):
        self.start_ms = start_ms
        self.idle_cpu = idle_cpu    # % of one core with 10 open and nothing happening
        self.pss = pss              # checkpoint -> KiB
        self.alone = alone          # checkpoint -> KiB resident if nothing else shared it
        self.counts = counts        # checkpoint -> processes
        self.breakdown = breakdown  # checkpoint -> {process name: KiB}
        self.signed_in = signed_in
        self.switches = switches    # ms from each sidebar key press to the kept page shown
        self.ui_cpu_ms = None       # CPU time of the started process when the first page loaded
        self.tree_cpu_ms = None     # the same for the whole tree


def start_figure(first, start):
    """The start-up figure alone: from `start` (wall clock) to the first page's own "at" stamp."""
    return Measurement(first["at"] - start * 1000.0, None, None, None, None, bool(first.get("signedIn")))


def start_cpu(measurement, pid, home):
    """Adds the processor time spent until the first page loaded (read right after its report
    arrived): unlike the wall-clock figure, it hardly moves when other work shares the machine."""
    measurement.ui_cpu_ms = 1000.0 * tree_cpu_seconds([pid])
    measurement.tree_cpu_ms = 1000.0 * tree_cpu_seconds(process_tree(pid, home))
    return measurement


def run_figures(pid, home, first, start, hub, open_section, switch=None, switches=0):
    """Every figure of one run whose first page has loaded: `open_section(index)` opens the
    index-th section page, which is then awaited; memory is read at each checkpoint once it
    has settled, then the idle CPU, then (with `switch`) the section switches are timed."""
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
    times = switch_times(hub, switch, switches) if switch else None
    return Measurement(first["at"] - start * 1000.0, pss, alone, counts, breakdown, bool(first.get("signedIn")),
                       idle, times)


def switch_times(hub, press, count):
    """Times `count` switches between kept sections: each a single Up or Down in the sidebar
    (`press(key)`), from just before the key is sent to the wall-clock time the page that is
    shown reports it became visible. The sidebar sits on Úkoly after the ten sections opened;
    End goes to Nastavení, then the keys walk up to Zakázky and back down, and so on."""
    position = len(ADJACENT_SECTIONS) - 1
    hub.mark()
    press("End")
    hub.wait_shown(ADJACENT_SECTIONS[position], timeout=10)
    step = -1
    times = []
    while len(times) < count:
        if not 0 <= position + step < len(ADJACENT_SECTIONS):
            step = -step
        position += step
        hub.mark()
        before = time.time() * 1000.0
        press("Up" if step < 0 else "Down")
        shown = hub.wait_shown(ADJACENT_SECTIONS[position], timeout=10)
        times.append(shown["at"] - before)
        # A user does not press the next key within the same frame; nor does the harness.
        time.sleep(0.2)
    return times


class OurClient:
    label = "ours"

    def __init__(self, args, hub, extra_env=None, name="ours", keep_rendering_memo=True):
        self.program = ClientProgram(args.build, args.sandbox, hub, extra_env, keep_rendering_memo)
        self.hub = hub
        self.label = name
        self.start_only = args.start_only
        self.switches = args.switches

    def sign_in_once(self):
        self.program.sign_in_once()

    def measure(self, run_name):
        home, env = self.program.env(run_name)
        self.hub.mark()
        start = time.time()
        proc = self.program.launch(home, env)
        try:
            first = self.hub.wait_loaded(SECTION_PATHS[0])
            if self.start_only:
                return start_cpu(start_figure(first, start), proc.pid, home)
            window = wait_window(proc.pid)

            def open_section(index):
                """Opens the section at `index` in the sidebar as a user would, with the keyboard."""
                focus(window)
                for key in SECTIONS[index][1]:
                    xdotool("key", key)

            def press(key):
                xdotool("key", key)

            return run_figures(proc.pid, home, first, start, self.hub, open_section, press, self.switches)
        finally:
            end_tree(proc, home)


class Floor(OurClient):
    """The bare WebKitGTK program, driven with the same keys."""

    label = "floor"

    def __init__(self, args, hub):
        self.program = FloorProgram(args.build, args.sandbox, hub, software_opengl())
        self.hub = hub
        self.label = "floor"
        self.start_only = args.start_only
        self.switches = args.switches

    def sign_in_once(self):
        self.program.prepare()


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
                return start_cpu(start_figure(first, start), proc.pid, home)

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


def percentile(values, share):
    """The value below which `share` of the values lie (linear between neighbours)."""
    ordered = sorted(values)
    position = share * (len(ordered) - 1)
    low = int(position)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (position - low)


BASES = ("floor", "chromium")


def print_table(results, info, runs):
    """Medians per program, and the ratios of ours (and its variants) to the floor and to
    Chromium."""
    names = list(results)
    rows = [("start → first page loaded", "ms", lambda m: m.start_ms)]
    if all(m.ui_cpu_ms is not None for ms in results.values() for m in ms):
        rows.append(("CPU to first page, process", "ms", lambda m: m.ui_cpu_ms))
        rows.append(("CPU to first page, tree", "ms", lambda m: m.tree_cpu_ms))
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
    with_switches = with_memory and any(m.switches for ms in results.values() for m in ms)
    if with_switches:
        rows.append(("section switch, p50", "ms",
                     lambda m: percentile(m.switches, 0.5) if m.switches else None))
        rows.append(("section switch, p95", "ms",
                     lambda m: percentile(m.switches, 0.95) if m.switches else None))

    def median_of(name, f):
        values = [v for v in (f(m) for m in results[name]) if v is not None]
        return statistics.median(values) if values else None

    medians = {name: {title: median_of(name, f) for title, _, f in rows} for name in names}
    ratios = [(name, base) for base in BASES if base in names for name in names if name not in BASES]

    out = []
    out.append(f"Medians of {runs} runs each, alternating. PSS: total of the whole process tree; resident alone:")
    out.append("distinct pages the tree maps, as PSS would be if no other program shared its libraries.")
    header = ["", *names] + [f"{n}/{b}" for n, b in ratios]
    table = [header]
    for title, unit, _ in rows:
        line = [title] + ["–" if medians[name][title] is None else f"{medians[name][title]:.0f} {unit}"
                          for name in names]
        for name, base in ratios:
            mine, theirs = medians[name][title], medians[base][title]
            line.append("–" if mine is None or not theirs else f"{mine / theirs:.2f}×")
        table.append(line)
    widths = [max(len(r[c]) for r in table) for c in range(len(header))]
    for r in table:
        out.append("  ".join(r[0].ljust(widths[0]) if c == 0 else r[c].rjust(widths[c]) for c in range(len(r))))
    out.append("")
    if not with_memory:
        out.append("Per run (start ms; CPU of the process, of the tree, ms):")
        for name in names:
            out.append(f"  {name}: " + " | ".join(
                f"{m.start_ms:.0f}" + ("" if m.ui_cpu_ms is None else f"; {m.ui_cpu_ms:.0f}, {m.tree_cpu_ms:.0f}")
                for m in results[name]))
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
    if with_switches:
        counts = {name: sum(len(m.switches or []) for m in results[name]) for name in names}
        out.append("Section switches timed (all runs): " + ", ".join(
            f"{name} {count}" for name, count in counts.items() if count))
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
        out.append("Per run (start ms; PSS MiB at 1/5/10; switch p50/p95 ms):")
    for name in names if with_memory else []:
        cells = []
        for m in results[name]:
            cell = f"{m.start_ms:.0f}; {mib(m.pss[1]):.0f}/{mib(m.pss[5]):.0f}/{mib(m.pss[10]):.0f}"
            if m.switches:
                cell += f"; {percentile(m.switches, 0.5):.0f}/{percentile(m.switches, 0.95):.0f}"
            cells.append(cell)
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
    parser.add_argument("--first-start", action="store_true",
                        help="also measure our client's first start (no rendering memo from an earlier start)")
    parser.add_argument("--switches", type=int, default=SWITCHES,
                        help="section switches timed per run (ours and the floor; 0: none)")
    parser.add_argument("--quick", action="store_true",
                        help="a check that everything works: 1 run, 20 switches (unless given)")
    parser.add_argument("--skip-chromium", action="store_true")
    parser.add_argument("--skip-floor", action="store_true")
    parser.add_argument("--skip-ours", action="store_true")
    parser.add_argument("--start-only", action="store_true", help="measure start-up only, no memory")
    args = parser.parse_args()
    if args.quick:
        explicit = sys.argv[1:]
        if "--runs" not in explicit:
            args.runs = 1
        if "--switches" not in explicit:
            args.switches = 20
    args.build = os.environ["BENCH_BUILD"]
    args.sandbox = os.environ["BENCH_SANDBOX"]
    root = os.environ["BENCH_ROOT"]

    load_before = os.getloadavg()[0]
    hub = Hub(args.build, int(os.environ["BENCH_BACKEND_PORT"]), int(os.environ["BENCH_PAGES_PORT"]),
              os.path.join(args.build, "bench-devhub.log"))
    try:
        clients = []
        ours = None
        if not args.skip_ours or args.first_start:
            ours = OurClient(args, hub)
        if not args.skip_ours:
            clients.append(ours)
            for spec in args.variant:
                name, _, assignments = spec.partition(":")
                extra = dict(item.split("=", 1) for item in assignments.split(",") if item)
                clients.append(OurClient(args, hub, extra, name))
        if args.first_start:
            clients.append(OurClient(args, hub, name="first-start", keep_rendering_memo=False))
        if not args.skip_floor:
            clients.append(Floor(args, hub))
        if not args.skip_chromium:
            clients.append(Chromium(args, hub))

        if ours:
            log("Signing in once through the client's sign-in screen ...")
            ours.sign_in_once()
        for client in clients:
            if isinstance(client, Floor):
                client.sign_in_once()

        results = {c.label: [] for c in clients}
        for run in range(args.runs):
            order = clients if run % 2 == 0 else list(reversed(clients))
            for client in order:
                m = client.measure(f"{client.label}-{run + 1}")
                results[client.label].append(m)
                memory = "" if m.pss is None else (
                    ", PSS " + "/".join(f"{mib(m.pss[c]):.0f}" for c in CHECKPOINTS) + " MiB")
                switching = "" if not m.switches else (
                    f", switch p50 {percentile(m.switches, 0.5):.0f} ms p95 {percentile(m.switches, 0.95):.0f} ms")
                log(f"run {run + 1} {client.label}: start {m.start_ms:.0f} ms{memory}{switching}, "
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
