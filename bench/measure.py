#!/usr/bin/env python3
"""Measures every program on every generated statement and prints one table.

    measure.py BENCHDIR REPO

Reads BENCHDIR/data/manifest.json (from gen_statements.py), runs each
program as its own process, takes the wall time from start to exit and the
peak resident set from /usr/bin/time (%M), and writes BENCHDIR/results.md. Each
measurement is repeated (BENCH_REPEATS, default 3) and the median is kept; a
program whose first run takes longer than BENCH_SLOW seconds (default 10) is
run once. A run longer than BENCH_TIMEOUT seconds (default 60) is stopped,
and a larger statement of the same shape is not tried when the smaller one,
scaled linearly, would already pass that limit.
"""
import collections
import datetime
import json
import os
import platform
import signal
import statistics
import subprocess
import sys
import threading
import time

BENCH, REPO = sys.argv[1], sys.argv[2]
DATA = os.path.join(BENCH, "data")
OUT = os.path.join(BENCH, "out")
REPEATS = int(os.environ.get("BENCH_REPEATS", "3"))
SLOW = float(os.environ.get("BENCH_SLOW", "10"))
TIMEOUT = float(os.environ.get("BENCH_TIMEOUT", "60"))
FEW_MB = 4.0  # what "a few MB" above the input block means in the goals
MB = 1e6

LINUX_BIN = os.path.join(REPO, "build", "linux", "bin")
WIN_BIN = os.path.join(REPO, "build", "mingw32", "bin")
NODE_MODULES = os.path.join(BENCH, "node", "node_modules")

WINE_ENV = dict(os.environ, WINEPREFIX=os.path.join(BENCH, "wineprefix"), WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
NODE_ENV = dict(os.environ, NODE_PATH=NODE_MODULES)

# Text as a user of the JavaScript parsers would hand it over: UTF-16 with a
# mark decoded as such, anything else byte for byte.
NODE_READ = ("const fs=require('fs');const b=fs.readFileSync(process.argv[1]);"
             "const t=b[0]===0xff&&b[1]===0xfe?b.toString('utf16le',2):b.toString('latin1');")
OFX_JS = NODE_READ + ("require('ofx-js').parse(t).then(d=>{if(!d||!d.OFX)process.exit(3)},"
                      "e=>{console.error(String(e));process.exit(1)})")
NODE_OFX_PARSER = NODE_READ + "const d=require('node-ofx-parser').parse(t);if(!d||!d.OFX)process.exit(3)"
OFXPARSE = ("import sys,ofxparse\n"
            "o=ofxparse.OfxParser.parse(open(sys.argv[1],'rb'))\n"
            "print(sum(len(a.statement.transactions) for a in o.accounts))")
FINANCE_QIF = ('use Finance::QIF; my $q=Finance::QIF->new(file=>$ARGV[0]); my $n=0;'
               ' while(my $r=$q->next){$n++} print "$n\\n"')


def programs(entry, trace):
    """(name, role, argv, stdout file or None, env) for one statement."""
    path, kind = entry["path"], entry["kind"]
    out = os.path.join(OUT, "out.xml")
    rows = [
        ("cp", "floor", ["cp", path, out], None, None),
        # every byte read and written through user space, as the converter must
        ("dd bs=64k", "floor", ["dd", f"if={path}", f"of={out}", "bs=64k", "status=none"], None, None),
        ("tvparse (native)", "ours", [os.path.join(LINUX_BIN, "tvparse"), kind, path, out], None, None),
        ("tvparse.dll (Wine)", "ours", ["wine", os.path.join(WIN_BIN, "tvconvert.exe"), kind, path, out], None,
         WINE_ENV),
        ("same-writes floor (Wine)", "floor", ["wine", os.path.join(WIN_BIN, "tvbench_replay.exe"), path, trace, out],
         None, WINE_ENV),
    ]
    if kind == "qif":
        rows.append(("Finance::QIF (perl)", "peer", ["perl", "-e", FINANCE_QIF, path], None, None))
        return rows
    body = entry["osx_body"]
    if entry["osx_utf16"]:
        body = "<osfile encoding=utf-16>" + body
    rows += [
        ("osx (OpenSP)", "peer", ["osx", os.path.join(DATA, "osx", "ofx.dcl"), entry["osx_dtd"], body], out, None),
        ("ofxdump (libofx)", "peer", ["ofxdump", path], out, None),
        ("ofxparse (python3)", "peer", ["/usr/bin/python3", "-c", OFXPARSE, path], None, None),
        ("ofx-js (node)", "peer", ["node", "-e", OFX_JS, path], None, NODE_ENV),
        ("node-ofx-parser (node)", "peer", ["node", "-e", NODE_OFX_PARSER, path], None, NODE_ENV),
    ]
    return rows


def run_once(argv, stdout_path, env):
    """(seconds, peak KB, exit code or 'timeout', commonest stderr line, error lines).

    The wall time is taken here; the peak comes from /usr/bin/time, a small
    process that forks the program: a child started straight from this
    interpreter would report the interpreter's own resident set as its peak,
    since Linux carries the high-water mark of the memory a child starts
    with across exec."""
    out_file = os.path.join(OUT, "out.xml")
    if os.path.exists(out_file):
        os.remove(out_file)
    err_path = os.path.join(OUT, "stderr.txt")
    rss_path = os.path.join(OUT, "rss.txt")
    with open(stdout_path or os.devnull, "wb") as out, open(err_path, "wb") as err:
        start = time.perf_counter()
        child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", rss_path] + argv, stdin=subprocess.DEVNULL,
                                 stdout=out, stderr=err, env=env, start_new_session=True)
        timed_out = []

        def stop():
            timed_out.append(True)
            os.killpg(child.pid, signal.SIGKILL)

        timer = threading.Timer(TIMEOUT, stop)
        timer.start()
        child.wait()
        seconds = time.perf_counter() - start
        timer.cancel()
    peak = 0
    if os.path.exists(rss_path):
        with open(rss_path) as f:
            rss = f.read().split()
        peak = int(rss[-1]) if rss and rss[-1].isdigit() else 0
        os.remove(rss_path)
    with open(err_path, "rb") as f:
        lines = [l.strip() for l in f.read().decode("utf-8", "replace").splitlines() if l.strip()]
    # Parsers that complain once per element say the same thing many times:
    # the commonest line tells more than the last.
    told = [l for l in lines if not l.startswith("(Above message")]
    message = collections.Counter(told).most_common(1)[0][0] if told else ""
    code = "timeout" if timed_out else child.returncode
    errors = sum(1 for l in lines if "ERROR" in l or ":E:" in l)
    return seconds, peak, code, message, errors


def measure(argv, stdout_path, env):
    first = run_once(argv, stdout_path, env)
    runs = [first]
    if first[2] == 0 and first[0] <= SLOW:
        runs += [run_once(argv, stdout_path, env) for _ in range(REPEATS - 1)]
    ok = [r for r in runs if r[2] == 0]
    use = ok if ok else runs
    return {"seconds": statistics.median(r[0] for r in use), "peak_kb": max(r[1] for r in use),
            "code": first[2], "message": first[3], "errors": first[4], "runs": len(use)}


def status_text(r):
    if r.get("skipped"):
        return r["skipped"]
    if r["code"] == "timeout":
        return f"FAILED: stopped after {TIMEOUT:.0f} s"
    if r["code"] != 0:
        return f"FAILED: exit {r['code']}: {r['message'][:90]}"
    if r["errors"]:
        return f"ok, but {r['errors']} error lines on stderr, commonest: {r['message'][:80]}"
    return "ok"


def machine():
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    fs = subprocess.run(["stat", "-f", "-c", "%T", BENCH], capture_output=True, text=True).stdout.strip()
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True, env=WINE_ENV).stdout.strip()
    return {"nproc": os.cpu_count(), "cpu": cpu, "kernel": platform.release(), "fs": fs, "wine": wine}


def versions():
    v = {}
    for pkg in ["opensp", "ofx", "libofx7", "python3-ofxparse", "libfinance-qif-perl", "coreutils"]:
        v[pkg] = subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], capture_output=True,
                                text=True).stdout.strip()
    for pkg in ["ofx-js", "node-ofx-parser"]:
        try:
            with open(os.path.join(NODE_MODULES, pkg, "package.json")) as f:
                v[pkg] = json.load(f)["version"]
        except OSError:
            v[pkg] = "missing"
    v["node"] = subprocess.run(["node", "--version"], capture_output=True, text=True).stdout.strip()
    return v


def trace_for(entry):
    trace = os.path.join(OUT, os.path.basename(entry["path"]) + ".trace")
    done = subprocess.run([os.path.join(LINUX_BIN, "tvbench_trace"), entry["kind"], entry["path"], trace],
                          capture_output=True, text=True, check=True).stdout.split()
    return trace, int(done[1]), int(done[3]), done[5]


def same_output(entry):
    """Whether the DLL writes exactly what the native command writes."""
    a, b = os.path.join(OUT, "native.xml"), os.path.join(OUT, "dll.xml")
    subprocess.run([os.path.join(LINUX_BIN, "tvparse"), entry["kind"], entry["path"], a], capture_output=True)
    subprocess.run(["wine", os.path.join(WIN_BIN, "tvconvert.exe"), entry["kind"], entry["path"], b],
                   capture_output=True, env=WINE_ENV)
    same = subprocess.run(["cmp", "-s", a, b]).returncode == 0
    size = os.path.getsize(b)
    os.remove(a)
    os.remove(b)
    return same, size


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(DATA, "manifest.json")) as f:
        files = json.load(f)["files"]
    wine_start = wine_start_only()
    print(f"Wine start and exit of a program that does nothing: {wine_start:.3f} s", flush=True)
    results = []
    over_limit = {}  # (shape, program) -> why larger sizes are not tried
    for entry in files:
        trace, writes, written, result = trace_for(entry)
        same, dll_bytes = same_output(entry)
        entry.update(writes=writes, written=written, result=result, dll_same=same, dll_bytes=dll_bytes)
        print(f"{entry['shape']} {entry['mb']} MB: {entry['bytes']} bytes, {writes} writes of {written} bytes,"
              f" result {result}, DLL output {'same as native' if same else 'DIFFERS from native'}", flush=True)
        for name, role, argv, stdout_path, env in programs(entry, trace):
            key = (entry["shape"], name)
            if key in over_limit:
                r = {"skipped": over_limit[key], "code": None}
            else:
                r = measure(argv, stdout_path, env)
                if r["code"] == "timeout":
                    over_limit[key] = f"not run: {entry['mb']} MB was stopped after {TIMEOUT:.0f} s"
                else:
                    bigger = min((e["mb"] for e in files if e["shape"] == entry["shape"] and e["mb"] > entry["mb"]),
                                 default=None)
                    if bigger and r["seconds"] * bigger / entry["mb"] > TIMEOUT:
                        over_limit[key] = (f"not run: {entry['mb']} MB took {r['seconds']:.1f} s, so "
                                           f"{bigger} MB would take over {TIMEOUT:.0f} s")
            r.update(shape=entry["shape"], mb=entry["mb"], bytes=entry["bytes"], program=name, role=role)
            results.append(r)
            if not r.get("skipped"):
                print(f"  {name:26} {r['seconds']:9.3f} s {r['peak_kb'] / 1024:8.1f} MB  {status_text(r)}",
                      flush=True)
            else:
                print(f"  {name:26} {r['skipped']}", flush=True)
        os.remove(trace)
    report(files, results, wine_start)


def fmt_ratio(x):
    return "-" if x is None else (f"{x:.1f}×" if x >= 10 else f"{x:.2f}×")


def wine_start_only():
    """Median time of the floor program with an empty input and trace: what any program costs under Wine."""
    empty = os.path.join(OUT, "empty")
    open(empty, "wb").close()
    argv = ["wine", os.path.join(WIN_BIN, "tvbench_replay.exe"), empty, empty, os.path.join(OUT, "out.xml")]
    seconds = statistics.median(run_once(argv, None, WINE_ENV)[0] for _ in range(5))
    os.remove(empty)
    return seconds


def report(files, results, wine_start):
    m, v = machine(), versions()
    by = {(r["shape"], r["mb"], r["program"]): r for r in results}

    def get(shape, mb, program):
        r = by.get((shape, mb, program))
        return r if r and not r.get("skipped") and r["code"] == 0 else None

    def mbps(r):
        return r["bytes"] / MB / r["seconds"]

    lines = []
    now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    lines.append(f"# Benchmark of the statement converters, {now}")
    lines.append("")
    lines.append(f"Machine: {m['nproc']} CPUs ({m['cpu']}), Linux {m['kernel']}, file system {m['fs']}, {m['wine']}.")
    lines.append("Peers: " + ", ".join(f"{k} {val}" for k, val in v.items()) + ".")
    lines.append(f"Each figure is the median wall time of {REPEATS} runs of the whole process (one run when the"
                 f" first took over {SLOW:.0f} s); peak is the largest resident set of those runs (/usr/bin/time %M), in MiB."
                 " MB = 10^6 bytes of input. \"× fastest peer\" is this program's throughput over that of the"
                 " fastest peer that succeeded on the same file; \"× dd\" is this program's time over that of"
                 " dd bs=64k, which reads and writes every byte through user space.")
    lines.append(f"Starting and ending a Windows program that does nothing takes {wine_start:.3f} s under this Wine"
                 " (median of 5, with the prefix's server kept running); both Wine rows include it.")
    lines.append("")
    lines += summary(files, get, mbps)
    lines.append("")
    lines.append("| shape | MB | program | time s | MB/s | × fastest peer | × dd | peak MiB | result |")
    lines.append("|---|---:|---|---:|---:|---:|---:|---:|---|")
    for entry in files:
        shape, mb = entry["shape"], entry["mb"]
        rows = [r for r in results if r["shape"] == shape and r["mb"] == mb]
        peers = [r for r in rows if r["role"] == "peer" and not r.get("skipped") and r["code"] == 0]
        fastest = max((mbps(r) for r in peers), default=None)
        dd = get(shape, mb, "dd bs=64k")
        for r in rows:
            if r.get("skipped") or r["code"] != 0:
                t = "-" if r.get("skipped") else f"{r['seconds']:.3f}"
                lines.append(f"| {shape} | {mb} | {r['program']} | {t} | - | - | - | - | {status_text(r)} |")
                continue
            vs_peer = mbps(r) / fastest if fastest else None
            vs_dd = r["seconds"] / dd["seconds"] if dd else None
            lines.append(f"| {shape} | {mb} | {r['program']} | {r['seconds']:.3f} | {mbps(r):.1f} |"
                         f" {fmt_ratio(vs_peer)} | {fmt_ratio(vs_dd)} | {r['peak_kb'] / 1024:.1f} | {status_text(r)} |")
    lines.append("")
    lines.append("Statements:")
    for e in files:
        extra = ", ".join(f"{k} {e[k]}" for k in ("transactions", "elements", "distinct_names", "aggregates", "depth",
                                                   "max_element_depth") if k in e)
        lines.append(f"- {e['shape']} {e['mb']} MB: {e['bytes']} bytes; {extra}; converter result {e['result']};"
                     f" {e['writes']} writes, {e['written']} bytes out; DLL output"
                     f" {'identical to the native command' if e['dll_same'] else 'DIFFERENT from the native command'}.")
    lines.append("")
    lines += goals(files, get, mbps)
    text = "\n".join(lines) + "\n"
    with open(os.path.join(BENCH, "results.md"), "w") as f:
        f.write(text)
    print()
    print(text)


def elements_of(files, shape, mb):
    return next((e.get("elements") for e in files if e["shape"] == shape and e["mb"] == mb), None)


def summary(files, get, mbps):
    """The native command against the fastest peer and dd, one row per shape."""
    shapes = list(dict.fromkeys(e["shape"] for e in files))
    big = [s for s in sorted({e["mb"] for e in files}) if s >= 10]
    head = "| shape | " + " | ".join(f"{mb} MB × fastest peer" for mb in big)
    head += f" | {big[-1]} MB MB/s | {big[-1]} MB × dd |" if big else " |"
    out = [head, "|---|" + "---:|" * (len(big) + 2 if big else 0)]
    for shape in shapes:
        cells = []
        for mb in big:
            nat = get(shape, mb, "tvparse (native)")
            peers = [get(shape, mb, p) for p in PEERS]
            best = max((mbps(r) for r in peers if r), default=None)
            cells.append(f"{mbps(nat) / best:.1f}×" if nat and best else "-")
        if big:
            nat, dd = get(shape, big[-1], "tvparse (native)"), get(shape, big[-1], "dd bs=64k")
            cells.append(f"{mbps(nat):.0f}" if nat else "-")
            cells.append(f"{nat['seconds'] / dd['seconds']:.1f}×" if nat and dd else "-")
        out.append(f"| {shape} | " + " | ".join(cells) + " |")
    return out


PEERS = ("osx (OpenSP)", "ofxdump (libofx)", "ofxparse (python3)", "ofx-js (node)", "node-ofx-parser (node)",
         "Finance::QIF (perl)")


def goals(files, get, mbps):
    shapes = list(dict.fromkeys(e["shape"] for e in files))
    sizes = sorted({e["mb"] for e in files})
    big = [s for s in sizes if s >= 10]
    out = ["## Goals", ""]

    def verdict(ok):
        return "met" if ok else "MISSED"

    out.append(f"Native command at least 10× the fastest peer on the {' and '.join(map(str, big))} MB statements,"
               " and within 3× of dd bs=64k on the same file:")
    for shape in shapes:
        for mb in big:
            nat = get(shape, mb, "tvparse (native)")
            if not nat:
                out.append(f"- {shape} {mb} MB: native command failed")
                continue
            peers = [(r["program"], mbps(r)) for r in (get(shape, mb, p) for p in PEERS) if r]
            dd = get(shape, mb, "dd bs=64k")
            text = f"- {shape} {mb} MB: "
            if peers:
                name, best = max(peers, key=lambda p: p[1])
                ratio = mbps(nat) / best
                text += f"{ratio:.1f}× {name} ({verdict(ratio >= 10)})"
            else:
                text += "no peer succeeded"
            if dd:
                ratio = nat["seconds"] / dd["seconds"]
                text += f"; {ratio:.1f}× dd's time ({verdict(ratio <= 3)})"
            out.append(text)
    out.append("")
    out.append("The DLL within 1.15× of the same-writes floor program (time):")
    for shape in shapes:
        cells = []
        for mb in sizes:
            dll, floor = get(shape, mb, "tvparse.dll (Wine)"), get(shape, mb, "same-writes floor (Wine)")
            if dll and floor:
                ratio = dll["seconds"] / floor["seconds"]
                cells.append(f"{mb} MB {ratio:.2f}× ({verdict(ratio <= 1.15)})")
            else:
                cells.append(f"{mb} MB n/a")
        out.append(f"- {shape}: " + ", ".join(cells))
    out.append("")
    if 10 in sizes and 50 in sizes:
        out.append("Linear: 50 MB takes at most 5.5× the time of 10 MB:")
        for shape in shapes:
            cells = []
            for program in ("tvparse (native)", "tvparse.dll (Wine)", "same-writes floor (Wine)"):
                a, b = get(shape, 10, program), get(shape, 50, program)
                if a and b:
                    ratio = b["seconds"] / a["seconds"]
                    cells.append(f"{program} {ratio:.2f}× ({verdict(ratio <= 5.5)})")
            out.append(f"- {shape}: " + ", ".join(cells))
        out.append("")
    out.append("The 50,000-names statement within 1.5× of the plain one (noend) per element, native command"
               " (the nested shape for comparison):")
    for shape in ("names50k", "nested"):
        cells = []
        for mb in sizes:
            a, b = get("noend", mb, "tvparse (native)"), get(shape, mb, "tvparse (native)")
            ea, eb = elements_of(files, "noend", mb), elements_of(files, shape, mb)
            if a and b and ea and eb:
                ratio = (b["seconds"] / eb) / (a["seconds"] / ea)
                judged = f" ({verdict(ratio <= 1.5)})" if shape == "names50k" else ""
                cells.append(f"{mb} MB {ratio:.2f}×{judged}, {b['seconds'] / eb * 1e9:.0f} ns against"
                             f" {a['seconds'] / ea * 1e9:.0f} ns")
        out.append(f"- {shape}: " + ", ".join(cells))
    out.append("")
    out.append(f"Peak memory at most the input plus {FEW_MB:.0f} MB (native: peak − input; DLL: peak − input, and"
               " peak − the floor program's peak, which holds the same input block under the same Wine):")
    for shape in shapes:
        cells = []
        for mb in sizes:
            nat = get(shape, mb, "tvparse (native)")
            dll = get(shape, mb, "tvparse.dll (Wine)")
            floor = get(shape, mb, "same-writes floor (Wine)")
            if nat:
                over = nat["peak_kb"] / 1024 - nat["bytes"] / 2**20
                cells.append(f"{mb} MB native +{over:.1f} MiB ({verdict(over <= FEW_MB)})")
            if dll:
                over = dll["peak_kb"] / 1024 - dll["bytes"] / 2**20
                text = f"DLL +{over:.1f} MiB"
                if floor:
                    extra = (dll["peak_kb"] - floor["peak_kb"]) / 1024
                    text += f", {extra:+.1f} MiB vs floor ({verdict(extra <= FEW_MB)})"
                cells.append(text)
        out.append(f"- {shape}: " + "; ".join(cells))
    return out


if __name__ == "__main__":
    main()
