#!/usr/bin/env python3
"""Turns the rows that run.sh collected into the markdown of RESULTS.md.
Usage: table.py ROWS.tsv CORES DATA_DIR BIN_DIR"""
import os
import platform
import sys
import time

rows_file, cores, data, bindir = sys.argv[1:5]
rows = {}
order = []
for line in open(rows_file):
    key, command, value, peak = (line.rstrip("\n").split("\t") + ["", "", ""])[:4]
    rows[key] = (command, value, peak)
    order.append(key)


def number(key):
    try:
        return float(rows[key][1])
    except (KeyError, ValueError):
        return None


def peak_kb(key):
    try:
        return int(rows[key][2])
    except (KeyError, ValueError):
        return None


def megabytes(kb):
    return "%.1f MB" % (kb / 1024.0) if kb is not None else "-"


def short(command):
    return command.replace(bindir + "/", "").replace(data + "/runs/", "").replace(data + "/out/", "out/") \
        .replace(data + "/", "")


def cpu_model():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


sizes = {name: int(rows["size." + name][1]) for name in ("limit", "stream", "off") if "size." + name in rows}
files = {"limit": "limit.wrl", "stream": "stream.wrl", "off": "limit.off"}
# The memory rows' inputs (the long line's model, or the model without it).
memory_inputs = {"meshport": "long-face.wrl", "huecarry": "long-colours.wrl",
                 "meshport-base": "long-base.wrl", "huecarry-base": "long-base.wrl"}

out = []
out.append("# Benchmark results\n")
out.append("Measured by `bench/run.sh` on %s: %s cores (nproc), %s, %s.\n"
           % (time.strftime("%Y-%m-%d"), cores, cpu_model(), platform.platform()))
out.append("Inputs: %s; medians of hyperfine runs after warm-ups, each after a sync, warm page cache; "
           "peak memory is the maximum resident set size from `/usr/bin/time -v`.\n"
           % ", ".join("`%s` %.1f MB" % (files[k], v / 1e6) for k, v in sizes.items()))
if "revision" in rows:
    # A build folder inside the project is named as the README names it.
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    shown = os.path.relpath(bindir, repo) if bindir.startswith(repo + os.sep) else bindir
    out.append("Sources: revision %s; binaries from `%s`.\n" % (rows["revision"][1], shown))
if "load.start" in rows:
    out.append("Load average (1, 5, 15 min) at the start: %s; at the end: %s.\n"
               % (rows["load.start"][1], rows.get("load.end", ("", "-"))[1]))
out.append("## Measurements\n")
out.append("| Input | Command | Median | Peak memory |")
out.append("|---|---|---|---|")
for key in order:
    command, value, peak = rows[key]
    part, _, name = key.partition(".")
    if part in ("size", "load", "revision", "longest", "wasm") or name.endswith("-same") or name.endswith("-bytes") \
            or name.endswith("-said"):
        continue
    if value == "missing":
        if ("skip", key) not in rows:
            rows[("skip", key)] = True
            out.append("| | `%s` | skipped: no binary | |" % key)
        continue
    if part == "mem":
        out.append("| %s | `%s` | not timed (%s) | %s |" % (memory_inputs.get(name, name), short(command), value,
                                                         megabytes(peak_kb(key))))
        continue
    if value == "failed":
        median = "failed"
    elif float(value) < 1:
        median = "%.1f ms" % (float(value) * 1000)
    else:
        median = "%.3f s" % float(value)
    out.append("| %s | `%s` | %s | %s |" % (files.get(part, part), short(command).replace("|", "\\|"), median,
                                             megabytes(peak_kb(key))))

targets = []


def unmeasured(label, keys):
    tools = [k.split(".")[-1].replace("sed-", "").replace("-sync", "") for k in keys]
    if any(rows.get(t, ("", ""))[1] == "missing" for t in tools):
        targets.append((label, "skipped: no binary", "-"))
    else:
        targets.append((label, "not measured", "-"))


def ratio_target(label, top, bottom, limit, faster, judged=True):
    """faster: top/bottom must be at least limit; else tool/anchor at most limit.
    judged False: the ratio is shown for comparison only."""
    a, b = number(top), number(bottom)
    if a is None or b is None:
        unmeasured(label, [top, bottom])
        return
    value = a / b
    met = value >= limit if faster else value <= limit
    targets.append((label, "%.2fx" % value, ("yes" if met else "**no**") if judged else "not a target"))


def memory_target(label, key, limit_kb, strict):
    kb = peak_kb(key)
    if kb is None or number(key) is None:
        unmeasured(label, [key])
        return
    met = kb < limit_kb if strict else kb <= limit_kb
    targets.append((label, megabytes(kb), "yes" if met else "**no**"))


for tool in ("huecarry", "skinwrap", "facetblend"):
    for size in ("limit", "stream"):
        f = files[size]
        ratio_target("%s on %s: at least 3x faster than `sed ... > OUT && sync OUT` (sed / tool)" % (tool, f),
                     "%s.sed-%s-sync" % (size, tool), "%s.%s" % (size, tool), 3.0, True)
        ratio_target("%s on %s: against `sed ... > OUT`, which does not wait for the disk (sed / tool)" % (tool, f),
                     "%s.sed-%s" % (size, tool), "%s.%s" % (size, tool), 3.0, True, judged=False)
        ratio_target("%s on %s: within 1.3x of `cat FILE > OUT && sync OUT` (tool / cat)" % (tool, f),
                     "%s.%s" % (size, tool), "%s.cat-copy-sync" % size, 1.3, False)
        ratio_target("%s on %s: against `cat FILE > OUT`, which does not wait for the disk (tool / cat)"
                     % (tool, f), "%s.%s" % (size, tool), "%s.cat-copy" % size, 1.3, False, judged=False)
    memory_target("%s on stream.wrl: peak memory under 8 MB" % tool, "stream.%s" % tool, 8 * 1024, True)
ratio_target("meshport -o on limit.wrl: at least 50x faster than meshlabserver (meshlab / meshport)",
             "limit.meshlab", "limit.meshport", 50.0, True)
ratio_target("meshport -o on limit.wrl: within 1.5x of cat moving the same bytes and syncing its outputs "
             "(meshport / cat)", "limit.meshport", "limit.cat-moved-sync", 1.5, False)
ratio_target("meshport -o on limit.wrl: against cat moving the same bytes without a sync (meshport / cat)",
             "limit.meshport", "limit.cat-moved", 4.0, False, judged=False)
if "limit" in sizes:
    memory_target("meshport -o on limit.wrl: peak memory at most twice the input (%.1f MB)"
                  % (2 * sizes["limit"] / 1048576.0), "limit.meshport", 2 * sizes["limit"] // 1024, False)


def line_memory_target(tool, command):
    """Peak memory on the long line: at most twice the line plus the peak of
    the same command on the model without it (the tables the model needs)."""
    key, base = "mem." + tool, "mem.%s-base" % tool
    source = memory_inputs[tool]
    label = "%s on %s: peak memory at most twice the longest line plus the tables the model needs" \
            % (command, source)
    kb, base_kb = peak_kb(key), peak_kb(base)
    longest = number("longest." + source[:-4])
    if kb is None or base_kb is None or longest is None:
        unmeasured(label, [key])
        return
    limit_kb = 2 * longest / 1024.0 + base_kb
    # In KB: the margin can be smaller than a tenth of a megabyte.
    label += " (2 x %d KB + %d KB = %d KB)" % (longest // 1024, base_kb, limit_kb)
    targets.append((label, "%d KB" % kb, "yes" if kb <= limit_kb else "**no**"))


line_memory_target("meshport", "meshport -o")
line_memory_target("huecarry", "huecarry")
ratio_target("apexgauge on limit.off: within 3x of `cat FILE > /dev/null` (apexgauge / cat)",
             "off.apexgauge", "off.cat-null", 3.0, False)
ratio_target("apexgauge on limit.off: at least 20x faster than meshlabserver (meshlab / apexgauge)",
             "off.meshlab", "off.apexgauge", 20.0, True)

out.append("\n## Targets\n")
out.append("| Target | Measured | Met |")
out.append("|---|---|---|")
for label, value, met in targets:
    out.append("| %s | %s | %s |" % (label, value, met))

# The WebAssembly build beside the native one: each tool's command as the
# native rows run it, against its median there.
wasm_native = {"huecarry": "limit.huecarry", "skinwrap": "limit.skinwrap", "facetblend": "limit.facetblend",
               "meshport": "limit.meshport", "apexgauge": "off.apexgauge"}


def duration(value):
    if value is None:
        return "-"
    return "%.1f ms" % (value * 1000) if value < 1 else "%.3f s" % value


def ratio(top, bottom):
    return "%.2fx" % (top / bottom) if top is not None and bottom is not None else "-"


wasm_rows = [tool for tool in wasm_native if "wasm." + tool in rows]
if wasm_rows:
    out.append("\n## The WebAssembly build\n")
    out.append("Each tool's native row above against the WebAssembly build (`%s`) under node %s on the "
               "same input: the whole command (`tests/wasm_run.mjs`: node's start, loading and compiling the "
               "module, reading the folder's files, the run, writing the outputs back, without a sync), and "
               "`runTool` alone in a running process, as a page runs a tool once it has loaded it (a fresh "
               "instance, the run on the in-memory files, the outputs collected; median of 9 after one). The "
               "ratios are wasm / native; the native rows also wait for their outputs to reach the disk.\n"
               % (rows.get("wasm.bin", ("", "?"))[1], rows.get("wasm.node", ("", "?"))[1]))
    out.append("| Tool | Native | wasm, whole command | Ratio | Peak memory | runTool in a running process | Ratio "
               "| Same bytes |")
    out.append("|---|---|---|---|---|---|---|---|")
    for tool in wasm_rows:
        if rows["wasm." + tool][1] == "missing":
            out.append("| %s | | skipped: no build | | | | | |" % tool)
            continue
        native, whole, page = number(wasm_native[tool]), number("wasm." + tool), number("wasm.%s-page" % tool)
        out.append("| `%s` | %s | %s | %s | %s | %s | %s | %s |"
                   % (short(rows[wasm_native[tool]][0]), duration(native), duration(whole), ratio(whole, native),
                      megabytes(peak_kb("wasm." + tool)), duration(page), ratio(page, native),
                      rows.get("wasm.%s-same" % tool, ("", "-"))[1]))

checks = [(k, rows[k][1]) for k in order if k.endswith("-same") and not k.startswith("wasm.")]
said = [k for k in order if k.startswith("mem.") and k.endswith("-said") and "-base" not in k]
if checks or said or "limit.meshport-bytes" in rows:
    out.append("\n## Checks\n")
    for key, same in checks:
        size, _, name = key.partition(".")
        out.append("- %s output on %s byte-identical to its sed stand-in: %s"
                   % (name[:-5], files[size], same))
    if "limit.meshport-bytes" in rows:
        out.append("- meshport -o wrote %.1f MB (net text and OFF) from limit.wrl"
                   % (int(rows["limit.meshport-bytes"][1]) / 1e6))
    for key in said:
        name = key[4:-5]
        out.append("- %s on %s (a line of %s bytes): %s, \"%s\""
                   % (name, memory_inputs[name], rows.get("longest." + memory_inputs[name][:-4], ("", "?"))[1],
                      rows.get("mem." + name, ("", "?"))[1], short(rows[key][1])))
print("\n".join(out))
