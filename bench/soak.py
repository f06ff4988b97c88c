#!/usr/bin/env python3
"""A workday soak: the client signed in with all ten sections open, driven through a few hundred
steps as a user's day would go (sections in the sidebar, project pages, back and forward, page
dialogs, downloads) while its tokens rotate, with the memory of its process tree sampled at a
fixed interval.

Run through bench/soak, which builds the Release tree and provides the environment this script
expects (see harness.py). Writes build/bench/soak-<time>.txt (the table), .json (every sample)
and .png (the plot).

What is sampled, every --sample-every seconds:
  * PSS of the whole process tree, and its resident-alone size (distinct pages, which other
    programs on the machine do not move);
  * anonymous memory (smaps_rollup "Anonymous") of the UI process and of the web process: what
    the processes themselves allocated, where a leak would show.
After the warm-up, the tree should grow by at most 10 % to the end and the UI process stay flat
within 5 MiB.

With --no-frames the development hub's pages leave out their test frame from another origin
(and the blank frame inside it), so that they have no frame at all, as a real hub's pages: the
engine keeps a few KiB for every page with frames that was navigated away from, which would
otherwise be most of what the UI process gains over a long soak.

With --heaptrack, heaptrack is attached to the UI process at the end of the warm-up and the
process is killed at the end, so that what the profile lists as leaked is what the day left
allocated after the warm-up: the growth, by call stack (soak-<time>-heap.txt). WebKit keeps its
own allocations out of malloc (in mappings of its own) unless --system-malloc sends them there.
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import time

from harness import (SECTIONS, SECTION_PATHS, BenchError, ClientProgram, Hub, end_tree, focus, log, process_name,
                     process_tree, pss_kib, resident_alone_kib, rollup_kib, wait_window, xdotool)

UI_FLAT_MIB = 5.0
TREE_GROWTH = 0.10
# Past WebKit's discard of a hidden view's drawing, 10 s after it was last shown: the
# drawings of the sections just walked through are not what the day leaves behind.
QUIET_SECONDS = 12.0


# ------------------------------------------------------------------------------------------
# The day's steps


def day_cycle(number):
    """One round of a user's work, as (kind, keys) steps; the rounds differ in how many
    projects are visited, so that the back/forward lists keep growing."""
    steps = [("section", "End")] + [("section", "Up")] * 4     # Nastavení, then up to Montáže
    steps += [("section", "Home"), ("section", "Down")]         # Přehled, Úkoly
    steps += [("project", "Down")] * (3 + number % 6)           # project rows below Úkoly
    steps += [("back", "alt+Left"), ("back", "alt+Left"), ("forward", "alt+Right")]
    steps += [("dialog", "alt+u"), ("dialog", "alt+o")]          # alert, confirm
    if number % 2 == 0:
        steps.append(("download", "alt+s"))                     # the PDF attachment
    return steps


def day_steps():
    number = 0
    while True:
        yield from day_cycle(number)
        number += 1


def private_folder_handler(home, env):
    """After a download the client shows its folder; in this throw-away home the folder is
    "shown" by a program that does nothing, so nothing else starts on the machine."""
    applications = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "soak-folder.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Soak folder\nExec=true %U\n"
                "MimeType=inode/directory;\nNoDisplay=true\n")
    with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\ninode/directory=soak-folder.desktop\n")
    os.makedirs(os.path.join(home, "Downloads"), exist_ok=True)


def other_window(pid, main):
    out = xdotool("search", "--onlyvisible", "--pid", str(pid), check=False)
    others = [w for w in out.split() if w != main]
    return others[0] if others else None


class Driver:
    """Presses the keys of each step and waits (briefly) for the pages to react; a step that
    gets no reaction is counted, not fatal: the soak is about memory over time."""

    def __init__(self, hub, proc, window, home):
        self.hub = hub
        self.proc = proc
        self.window = window
        self.downloads = os.path.join(home, "Downloads")
        self.done = {}
        self.unanswered = {}
        # Seconds each night's wake took to renew the lapsed session (none: not within 2 min).
        self.resumed = []

    def count(self, kind, answered):
        table = self.done if answered else self.unanswered
        table[kind] = table.get(kind, 0) + 1

    def wait(self, matches, timeout=5.0):
        try:
            self.hub.wait_report(matches, timeout)
            return True
        except BenchError:
            return False

    def step(self, kind, keys):
        self.hub.mark()
        if kind in ("section", "project", "back", "forward"):
            xdotool("key", keys)
            self.count(kind, self.wait(lambda r: r.get("event") in ("loaded", "pageshow")
                                       or (r.get("event") == "visibility" and r.get("state") == "visible")))
        elif kind == "dialog":
            # Shift+F6 gives the keyboard to the page, F6 gives it back to the sidebar.
            xdotool("key", "shift+F6")
            xdotool("key", keys)
            dialog = None
            deadline = time.monotonic() + 5
            while dialog is None and time.monotonic() < deadline:
                time.sleep(0.1)
                dialog = other_window(self.proc.pid, self.window)
            if dialog:
                focus(dialog)
                xdotool("key", "Escape")
            self.count(kind, dialog is not None and self.wait(lambda r: r.get("event") == "dialog"))
            focus(self.window)
            xdotool("key", "F6")
        elif kind == "window":
            # A second window, its first page loaded, then closed again.
            xdotool("key", "ctrl+n")
            second = None
            deadline = time.monotonic() + 10
            while second is None and time.monotonic() < deadline:
                time.sleep(0.1)
                second = other_window(self.proc.pid, self.window)
            loaded = second is not None and self.wait(lambda r: r.get("event") == "loaded", 10.0)
            if second:
                focus(second)
                xdotool("key", "ctrl+w")
            self.count(kind, loaded)
            focus(self.window)
        elif kind == "download":
            before = len(os.listdir(self.downloads))
            xdotool("key", "shift+F6")
            xdotool("key", keys)
            deadline = time.monotonic() + 5
            while len(os.listdir(self.downloads)) == before and time.monotonic() < deadline:
                time.sleep(0.1)
            self.count(kind, len(os.listdir(self.downloads)) > before)
            focus(self.window)
            xdotool("key", "F6")


# ------------------------------------------------------------------------------------------
# Memory


def token_refreshes(hub):
    return sum(1 for r in hub.control("requests")
               if r.get("path") == "/auth/v1/token" and "refresh_token" in (r.get("query") or ""))


def week_events(duration, token_lifetime, drop_seconds):
    """The working week's interruptions, as (seconds of the user's time into the soak, kind, how
    long): five days, each with a second window opened and closed and the network gone for a
    while, and between two days a night: the machine asleep past a token lifetime. The user's
    time is the soak's less the nights and drops, so each day gets its share of steps."""
    awake = duration - 4 * (token_lifetime + 60) - 5 * drop_seconds
    if awake <= 0:
        raise BenchError("the nights and drops take the whole soak: give it more --minutes")
    day = awake / 5
    events = []
    for number in range(5):
        start = number * day
        events.append((start + 0.3 * day, "window", 0))
        events.append((start + 0.6 * day, "drop", drop_seconds))
        if number < 4:
            events.append((start + day, "night", token_lifetime + 60))
    return events


def pause_tree(pids, seconds):
    """Stops every process of the tree, as a suspended machine would, and lets them go on
    `seconds` later."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGSTOP)
        except OSError:
            pass
    time.sleep(seconds)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGCONT)
        except OSError:
            pass


def interrupt(event, length, driver, proc, home, hub):
    """Carries out one of the week's interruptions; returns the seconds it kept the user away."""
    began = time.monotonic()
    if event == "window":
        driver.step("window", None)
    elif event == "night":
        log(f"Night: the client's processes stopped for {length:.0f} s ...")
        pause_tree(process_tree(proc.pid, home), length)
        driver.resumed.append(after_night(hub, began))
    elif event == "drop":
        log(f"Network drop: the hub stops answering for {length:.0f} s ...")
        pause_tree([hub.proc.pid], length)
    return time.monotonic() - began if event != "window" else 0.0


def after_night(hub, night_began, timeout=120.0):
    """Seconds from waking until the client renewed the session that lapsed in the night, or
    none when it did not within the timeout."""
    woke = time.monotonic()
    before = token_refreshes(hub)
    while time.monotonic() - woke < timeout:
        if token_refreshes(hub) > before:
            return time.monotonic() - woke
        time.sleep(0.5)
    return None


def slope_mib_per_hour(samples, key):
    """The least-squares slope of a sample series, in MiB per hour."""
    if len(samples) < 2:
        return 0.0
    xs = [s["seconds"] / 3600 for s in samples]
    ys = [mib(s[key]) for s in samples]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else 0.0


def backend_load(requests, hours, token_lifetime):
    """The backend requests of the soak per hour of use, by kind: what one user's client with ten
    sections open costs the backend."""
    def count(matches):
        return sum(1 for r in requests if r.get("host") == "backend" and matches(r))

    refreshes = count(lambda r: r.get("path") == "/auth/v1/token" and "refresh_token" in (r.get("query") or ""))
    profiles = count(lambda r: r.get("method") == "GET" and r.get("path") == "/rest/v1/profiles")
    settings = count(lambda r: r.get("method") == "GET" and r.get("path") == "/rest/v1/app_settings")
    users = count(lambda r: r.get("path") == "/auth/v1/user")
    lifetimes = hours * 3600.0 / token_lifetime
    return (f"Backend per user-hour (ten sections open, token lifetime {token_lifetime} s): "
            f"refreshes {refreshes / hours:.1f} = {refreshes / lifetimes:.2f} per token lifetime (goal 1), "
            f"profile reads {profiles / hours:.1f}, settings reads {settings / hours:.1f}, "
            f"user reads {users / hours:.1f}; {len(requests)} backend and page requests in all")


def sample(proc, home, hub, started):
    pids = process_tree(proc.pid, home)
    web = [pid for pid in pids if process_name(pid).startswith("WebKitWebProces")]
    return {
        "seconds": time.monotonic() - started,
        "pss": sum(pss_kib(pid) for pid in pids),
        "alone": resident_alone_kib(pids),
        "ui_anon": rollup_kib(proc.pid, "Anonymous"),
        "web_anon": sum(rollup_kib(pid, "Anonymous") for pid in web),
        "processes": len(pids),
        "refreshes": token_refreshes(hub),
    }


def quiet_sample(proc, home, hub, started):
    """A sample taken after a pause without input, as between two things a user does,
    rather than in the middle of drawing one."""
    time.sleep(QUIET_SECONDS)
    s = sample(proc, home, hub, started)
    log(f"{s['seconds'] / 60:5.1f} min: tree PSS {mib(s['pss']):.0f} MiB, UI anonymous {mib(s['ui_anon']):.1f} MiB")
    return s


def attach_heaptrack(pid, base):
    log("Attaching heaptrack to the UI process ...")
    out = open(base + "-heaptrack.log", "w")
    return subprocess.Popen(["heaptrack", "-o", base + "-heap", "-p", str(pid)], stdout=out,
                            stderr=subprocess.STDOUT)


def profile_leaks(proc, profiler, base):
    """Kills the UI process without letting it free anything, so that every allocation made since
    heaptrack attached and still held is listed as leaked, and writes the listing."""
    proc.send_signal(signal.SIGKILL)
    proc.wait(timeout=30)
    profiler.wait(timeout=600)
    data = [name for name in os.listdir(os.path.dirname(base))
            if name.startswith(os.path.basename(base) + "-heap.") and not name.endswith(".txt")]
    if not data:
        log("heaptrack wrote no profile; see " + base + "-heaptrack.log")
        return
    listing = subprocess.run(
        ["heaptrack_print", "--print-leaks", "1", "--print-peaks", "0", "--print-allocators", "0",
         "--print-temporary", "0", "-n", "30", "-s", "10",
         os.path.join(os.path.dirname(base), sorted(data)[0])],
        capture_output=True, text=True, check=False).stdout
    with open(base + "-heap.txt", "w") as f:
        f.write(listing)
    log(f"heap profile: {base}-heap.txt")


def mib(kib):
    return (kib or 0) / 1024.0


def report(samples, warm_up, steps, driver, hub, info, load):
    out = ["Samples (MiB; anonymous = the process's own allocations):",
           "   min   tree PSS   resident alone   UI anonymous   web anonymous   processes   token refreshes"]
    for s in samples:
        out.append(f"{s['seconds'] / 60:6.1f}   {mib(s['pss']):8.0f}   {mib(s['alone']):14.0f}   "
                   f"{mib(s['ui_anon']):12.1f}   {mib(s['web_anon']):13.1f}   {s['processes']:9d}   "
                   f"{s['refreshes']:15d}")
    after = [s for s in samples if s["seconds"] >= warm_up] or samples[-1:]
    first, last = after[0], samples[-1]
    pss_growth = last["pss"] / first["pss"] - 1
    alone_growth = (last["alone"] / first["alone"] - 1) if first["alone"] and last["alone"] else None
    ui = [mib(s["ui_anon"]) for s in after]
    out.append("")
    out.append(f"After the warm-up ({first['seconds'] / 60:.1f} min) to the end ({last['seconds'] / 60:.1f} min):")
    # PSS moves with whatever else on the machine maps the same libraries; resident alone does
    # not, so the verdict is read from it when it could be measured (as root).
    judged = alone_growth if alone_growth is not None else pss_growth
    verdict = "holds" if judged <= TREE_GROWTH else "missed"
    if alone_growth is not None:
        out.append(f"  tree resident alone {mib(first['alone']):.0f} → {mib(last['alone']):.0f} MiB: "
                   f"{100 * alone_growth:+.1f} % (target ≤ +{100 * TREE_GROWTH:.0f} %: {verdict})")
        out.append(f"  tree PSS {mib(first['pss']):.0f} → {mib(last['pss']):.0f} MiB: {100 * pss_growth:+.1f} % "
                   "(moves with other programs sharing the libraries)")
    else:
        out.append(f"  tree PSS {mib(first['pss']):.0f} → {mib(last['pss']):.0f} MiB: {100 * pss_growth:+.1f} % "
                   f"(target ≤ +{100 * TREE_GROWTH:.0f} %: {verdict})")
    spread = max(ui) - min(ui)
    verdict = "holds" if spread <= UI_FLAT_MIB else "missed"
    out.append(f"  UI process anonymous {ui[0]:.1f} → {ui[-1]:.1f} MiB, range {min(ui):.1f}–{max(ui):.1f} "
               f"= {spread:.1f} MiB (target within {UI_FLAT_MIB:.0f} MiB: {verdict})")
    out.append(f"  UI process anonymous slope {slope_mib_per_hour(after, 'ui_anon'):+.2f} MiB/hour "
               f"(least squares over the samples after the warm-up)")
    web = [mib(s["web_anon"]) for s in after]
    out.append(f"  web process anonymous {web[0]:.1f} → {web[-1]:.1f} MiB")
    out.append("")
    reports = hub.control("reports")
    loads = [r for r in reports if r.get("event") == "loaded"]
    projects = sum(1 for r in loads if str(r.get("path", "")).startswith("/ukoly/projekty/"))
    restored = sum(1 for r in reports if r.get("event") == "pageshow" and r.get("persisted"))
    shown = sum(1 for r in reports if r.get("event") == "visibility" and r.get("state") == "visible")
    signed_out = sum(1 for r in loads if not r.get("signedIn"))
    out.append(f"Steps: {steps} ({', '.join(f'{k} {v}' for k, v in sorted(driver.done.items()))}); "
               f"without a reaction within 5 s: "
               + (", ".join(f"{k} {v}" for k, v in sorted(driver.unanswered.items())) or "none"))
    out.append(f"Pages: {len(loads)} loads ({projects} project pages, {signed_out} signed out), "
               f"{restored} restored from the back/forward cache, {shown} shown again; "
               f"dialogs answered {sum(1 for r in reports if r.get('event') == 'dialog')}; "
               f"token refreshes {samples[-1]['refreshes']}")
    out.append(load)
    if driver.resumed:
        out.append("Nights: renewed after waking in " + ", ".join(
            f"{r:.1f} s" if r is not None else "— (not within 2 min)" for r in driver.resumed))
    out.append("")
    out.append("Machine:")
    for key, value in info.items():
        out.append(f"  {key}: {value}")
    return "\n".join(out), {"pss_growth": pss_growth, "alone_growth": alone_growth, "ui_spread_mib": spread}


def plot(samples, warm_up, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        log("matplotlib is missing: no plot")
        return False
    minutes = [s["seconds"] / 60 for s in samples]
    fig, (tree, own) = plt.subplots(2, 1, figsize=(9, 7), sharex=True)
    tree.plot(minutes, [mib(s["pss"]) for s in samples], marker="o", label="tree PSS")
    if all(s["alone"] for s in samples):
        tree.plot(minutes, [mib(s["alone"]) for s in samples], marker="o", label="tree resident alone")
    tree.set_ylabel("MiB")
    tree.set_ylim(bottom=0)
    tree.legend(loc="lower right")
    tree.set_title("Client through a workday: memory of the process tree")
    own.plot(minutes, [mib(s["ui_anon"]) for s in samples], marker="o", label="UI process anonymous")
    own.plot(minutes, [mib(s["web_anon"]) for s in samples], marker="o", label="web process anonymous")
    own.set_ylabel("MiB")
    own.set_xlabel("minutes")
    own.set_ylim(bottom=0)
    own.legend(loc="lower right")
    for axis in (tree, own):
        axis.axvline(warm_up / 60, color="grey", linestyle="--", linewidth=1)
        axis.grid(True, alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--minutes", type=float, default=None)
    parser.add_argument("--steps", type=int, default=None, help="steps over the whole soak")
    parser.add_argument("--sample-every", type=float, default=None, help="seconds")
    parser.add_argument("--warm-up", type=float, default=None, help="seconds before growth counts")
    parser.add_argument("--token-lifetime", type=int, default=None, help="seconds")
    parser.add_argument("--week", action="store_true",
                        help="a compressed working week: 150 minutes, five days, each with a second window "
                        "and a network drop, and four nights asleep past a token lifetime (600 s)")
    parser.add_argument("--drop", type=float, default=120.0, help="seconds the network is gone in --week")
    parser.add_argument("--no-frames", action="store_true",
                        help="pages without the development hub's frame from another origin, so with no "
                        "frame at all, as a real hub's pages are")
    parser.add_argument("--heaptrack", action="store_true",
                        help="profile the UI process's heap from the end of the warm-up to the end")
    parser.add_argument("--system-malloc", action="store_true",
                        help="send WebKit's own allocations through malloc, so that --heaptrack sees them")
    parser.add_argument("--quick", action="store_true", help="a check that it works: 3 minutes, 120 steps, "
                        "samples every 20 s, 1 minute of warm-up")
    args = parser.parse_args()
    # What the command line leaves open: the quick check's, the week's or the workday's values.
    defaults = {"minutes": 10.0, "steps": 500, "sample_every": 30.0, "warm_up": 120.0, "token_lifetime": 190}
    if args.quick:
        defaults.update(minutes=3.0, steps=120, sample_every=20.0, warm_up=60.0)
    elif args.week:
        defaults.update(minutes=150.0, steps=6000, sample_every=60.0, warm_up=600.0, token_lifetime=600)
    for name, value in defaults.items():
        if getattr(args, name) is None:
            setattr(args, name, value)
    build = os.environ["BENCH_BUILD"]
    sandbox = os.environ["BENCH_SANDBOX"]
    root = os.environ["BENCH_ROOT"]
    sys.path.insert(0, os.path.dirname(__file__))
    from bench import machine_info

    load_before = os.getloadavg()[0]
    hub = Hub(build, int(os.environ["BENCH_BACKEND_PORT"]), int(os.environ["BENCH_PAGES_PORT"]),
              os.path.join(build, "soak-devhub.log"), ["--no-frames"] if args.no_frames else [])
    proc = None
    try:
        # Short-lived tokens from the start, the stored session's included, so that they
        # rotate several times during the soak.
        hub.control("token-lifetime", {"seconds": args.token_lifetime})
        client = ClientProgram(build, sandbox, hub)
        log("Signing in once through the client's sign-in screen ...")
        client.sign_in_once()

        home, env = client.env("soak")
        private_folder_handler(home, env)
        if args.heaptrack:
            # GLib's slices then go through malloc, where the profile sees them.
            env.update(G_SLICE="always-malloc")
        if args.system_malloc:
            # The engine's own allocator (which keeps its memory in mappings of its own) then
            # goes through malloc too; the memory figures of such a run are not comparable.
            env.update(Malloc="1")
        hub.mark()
        proc = client.launch(home, env)
        hub.wait_loaded(SECTION_PATHS[0])
        window = wait_window(proc.pid)
        focus(window)
        for index in range(1, len(SECTIONS)):
            for key in SECTIONS[index][1]:
                xdotool("key", key)
            hub.wait_loaded(SECTION_PATHS[index])
        log(f"All sections open; {args.steps} steps over {args.minutes:g} minutes ...")

        driver = Driver(hub, proc, window, home)
        requests_before = len(hub.control("requests"))
        started = time.monotonic()
        duration = args.minutes * 60
        events = week_events(duration, args.token_lifetime, args.drop) if args.week else []
        # The steps spread evenly over the time the machine is awake and online.
        interval = (duration - sum(length for _, _, length in events)) / args.steps
        paused = 0.0
        samples = [quiet_sample(proc, home, hub, started)]
        next_sample = started + args.sample_every
        steps = 0
        stamp = time.strftime("%Y%m%d-%H%M%S")
        base = os.path.join(build, f"soak-{stamp}")
        profiler = None
        for kind, keys in day_steps():
            now = time.monotonic()
            if args.heaptrack and profiler is None and now - started >= args.warm_up:
                profiler = attach_heaptrack(proc.pid, base)
            if now - started >= duration or steps >= args.steps:
                break
            if proc.poll() is not None:
                raise BenchError("the client ended during the soak")
            if now >= next_sample:
                samples.append(quiet_sample(proc, home, hub, started))
                while next_sample <= time.monotonic():
                    next_sample += args.sample_every
            if events and now - started - paused >= events[0][0]:
                _, event, length = events.pop(0)
                paused += interrupt(event, length, driver, proc, home, hub)
                continue
            driver.step(kind, keys)
            steps += 1
            # Paced: the steps spread evenly over the soak.
            pause = started + paused + steps * interval - time.monotonic()
            if pause > 0:
                time.sleep(pause)
        while time.monotonic() < started + duration:
            time.sleep(0.5)
        samples.append(quiet_sample(proc, home, hub, started))
        if profiler is not None:
            profile_leaks(proc, profiler, base)

        info = machine_info(root)
        info["pages"] = ("without frames (--no-frames)" if args.no_frames
                         else "with the development hub's frame from another origin and its blank child frame")
        info["load average"] = f"{load_before:.1f} at the start, {os.getloadavg()[0]:.1f} at the end (1-minute)"
        hours = (time.monotonic() - started) / 3600
        load = backend_load(hub.control("requests")[requests_before:], hours, args.token_lifetime)
        text, verdict = report(samples, args.warm_up, steps, driver, hub, info, load)
        print(text, flush=True)
        with open(base + ".txt", "w") as f:
            f.write(text + "\n")
        with open(base + ".json", "w") as f:
            json.dump({"machine": info, "args": vars(args), "samples": samples, "verdict": verdict,
                       "steps": {"done": driver.done, "unanswered": driver.unanswered}}, f, indent=1)
        if plot(samples, args.warm_up, base + ".png"):
            log(f"plot: {base}.png")
    finally:
        if proc is not None:
            end_tree(proc, home)
        hub.stop()


if __name__ == "__main__":
    try:
        main()
    except (BenchError, subprocess.SubprocessError) as error:
        log(f"soak failed: {error}")
        sys.exit(1)
