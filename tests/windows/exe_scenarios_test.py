#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Windows console viewer under wine, against the native core.

Every scenario of the table (frames.jsonl) is played by scenario_player.exe
on the image of a program that docbind --exe binds from the same document,
in a pseudo-terminal of 80x25 under wine: after every key the cells,
attributes and cursor read back from the console, and ViewState, must be
the native core's, the run must end alike, and the files Print writes must
hold the same bytes. Every scenario whose keys all have key events is
played again on the bound program itself, started as a process of its own
on the player's console: each key goes in as its press and release, and
the frame is taken once the program has taken the release, which it reads
only after it has shown the screen (ViewState is not seen then, and after
Esc the program has moved the cursor to row 24). The first scenario is
played again in a window of 100x30, which the page must take at its top
left, blanked around it. Last, keys that type characters code page 437
lacks (a Czech layout's) must type nothing into Find.

  exe_scenarios_test.py --wine W --wineboot B --prefix P --player X
                        --frames F --docbind D --root R --work DIR
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
import frames  # noqa: E402
import wine  # noqa: E402

ROWS = 25


def native_row(hex_row):
    # The console holds no character 0: the viewer writes it as a blank.
    return bytes.fromhex(hex_row).replace(b"\0", b" ")


def difference(native, other):
    lines = []
    for r in range(ROWS):
        row, other_row = native_row(native["rows"][r]), \
            bytes.fromhex(other["rows"][r])
        attrs, other_attrs = native["attrs"][r], other["attrs"][r]
        if row != other_row or attrs != other_attrs:
            lines += [f"  row {r} native: {row.decode('cp437')!r}",
                      f"  row {r} exe:    {other_row.decode('cp437')!r}",
                      f"  attrs native: {attrs}",
                      f"  attrs exe:    {other_attrs}"]
    if native["cursor"] != other["cursor"]:
        lines.append(f"  cursor native {native['cursor']} "
                     f"exe {other['cursor']}")
    if other["view"] is not None and native["view"] != other["view"]:
        lines.append(f"  ViewState native {native['view']} "
                     f"exe {other['view']}")
    return "\n".join(lines)


def bind(args, scenario, output):
    subprocess.run([args.docbind, "--exe", "--title", scenario["title"]] +
                   (["--raw"] if scenario["raw"] else []) +
                   [os.path.join(args.root, scenario["text"]), "-o", output],
                   check=True)


def play(args, env, program, scenario, directory, columns=80, rows=25,
         process=False):
    keys = os.path.join(directory, "keys.txt")
    result = os.path.join(directory, "result.json")
    files = os.path.join(directory, "files")
    os.makedirs(files)
    with open(keys, "w") as f:
        for key in scenario["keys"]:
            f.write(" ".join(f"{k:02x}" for k in key) + "\n")
    status, output = wine.run_in_pty(
        [args.wine, args.player] + (["--process"] if process else []) +
        [wine.windows_path(program),
         wine.windows_path(keys), wine.windows_path(result)],
        files, env, rows=rows, columns=columns, timeout=120)
    if status != 0 or not os.path.exists(result):
        raise AssertionError(f"{scenario['scenario']}: the player ended "
                             f"with {status}:\n"
                             f"{output.decode('utf-8', 'replace')[-2000:]}")
    with open(result) as f:
        played = json.load(f)
    written = {}
    for name in sorted(os.listdir(files)):
        with open(os.path.join(files, name), "rb") as f:
            written[name] = f.read()
    return played, written


def as_a_process(scenario):
    """The native frames as the program itself shows them when it runs as
    a process of its own: after Esc it leaves the cursor at the start of
    the status row, where the shell's prompt goes."""
    if scenario["end"] != "quit":
        return scenario
    last = dict(scenario["frames"][-1], cursor=[24, 0])
    return dict(scenario, frames=scenario["frames"][:-1] + [last])


def check(scenario, played, written):
    """The faults of one scenario, as lines."""
    faults = [f"{scenario['scenario']}: {f}" for f in played["faults"]]
    if played["end"] != scenario["end"]:
        faults.append(f"{scenario['scenario']}: ended {played['end']}, "
                      f"native {scenario['end']}")
    if len(played["frames"]) != len(scenario["frames"]):
        faults.append(f"{scenario['scenario']}: {len(played['frames'])} "
                      f"frames, native {len(scenario['frames'])}")
    for step, (native, other) in enumerate(
            zip(scenario["frames"], played["frames"])):
        diff = difference(native, other)
        if diff:
            faults.append(frames.describe(scenario, step) + "\n" + diff)
            break  # the first frame that differs says enough
    if written != frames.files(scenario):
        faults.append(f"{scenario['scenario']}: files "
                      f"{sorted(written)}, native "
                      f"{sorted(frames.files(scenario))}")
        for name, data in frames.files(scenario).items():
            if name in written and written[name] != data:
                faults.append(f"  {name}: {len(written[name])} bytes, "
                              f"native {len(data)}")
    return faults


def lacked_characters(args, env, program, work):
    """The faults of typing, into Find on the manual, a and then a Czech
    e-caron and s-caron (on the 2 and 3 keys, as that layout has them):
    characters code page 437 lacks are no text, so the search is the one
    for "a" alone. Their keys must reach the viewer as scan codes with no
    character (which the player checks), and the search's screen must be
    that of F, a, Enter; typing 2 and 3 instead must change it, or the
    comparison tells nothing."""
    find, a = (0x21, 0x66), (0x1E, 0x61)
    enter, esc = (0x1C, 0x0D), (0x01, 0x1B)
    runs = {
        "caron": [find, a, (0x03, 0, 0x011B), (0x04, 0, 0x0161), enter, esc],
        "a": [find, a, enter, esc],
        "a23": [find, a, (0x03, 0x32), (0x04, 0x33), enter, esc],
    }
    shown = {}
    faults = []
    for name, keys in runs.items():
        directory = os.path.join(work, "lacked-" + name)
        os.makedirs(directory)
        played, _ = play(args, env, program,
                         {"scenario": name, "keys": keys}, directory)
        faults += [f"lacked characters, {name}: {f}"
                   for f in played["faults"]]
        after_enter = played["frames"][keys.index(enter) + 1]
        shown[name] = (after_enter["rows"], after_enter["attrs"])
    if shown["caron"] != shown["a"]:
        faults.append("lacked characters: F, a, e-caron, s-caron, Enter "
                      "did not search for a alone")
    if shown["a23"] == shown["a"]:
        faults.append("lacked characters: searching for a23 shows what "
                      "searching for a does, so the check cannot tell")
    return faults


def main():
    parser = argparse.ArgumentParser()
    wine.add_arguments(parser)
    parser.add_argument("--player", default="")
    parser.add_argument("--frames", required=True)
    parser.add_argument("--docbind", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    why = wine.missing(args, args.player, "the scenario player")
    if why:
        print(f"skipped: {why}")
        return wine.SKIP
    env = wine.environment(args.prefix)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    scenarios = frames.load(args.frames)
    programs = {}
    faults = []
    keys = frames_seen = stood = repeated = processes = process_frames = 0
    started = time.monotonic()
    for s in scenarios:
        if s["document"] not in programs:
            programs[s["document"]] = os.path.join(
                args.work, s["document"] + ".exe")
            bind(args, s, programs[s["document"]])
        directory = os.path.join(args.work, s["scenario"])
        os.makedirs(directory)
        played, written = play(args, env, programs[s["document"]], s,
                               directory)
        faults += check(s, played, written)
        frames_seen += len(played["frames"])
        stood += played["as_they_stand"]
        repeated += played["repeated"]
        # The bound program itself, as a process of its own, where every
        # key has a key event.
        if played["as_they_stand"] == 0:
            directory = os.path.join(args.work, s["scenario"] + "-process")
            os.makedirs(directory)
            played, written = play(args, env, programs[s["document"]], s,
                                   directory, process=True)
            faults += [f"as a process: {f}" for f in
                       check(as_a_process(s), played, written)]
            processes += 1
            process_frames += len(played["frames"])
        keys += len(s["keys"])
    # In a window larger than the screen the page is drawn at its top left
    # and the rest blanked (the player marks the window first).
    s = scenarios[0]
    directory = os.path.join(args.work, "larger-window")
    os.makedirs(directory)
    played, written = play(args, env, programs[s["document"]], s, directory,
                           columns=100, rows=30)
    faults += [f"100x30: {f}" for f in check(s, played, written)]
    if played["window"] != [100, 30]:
        faults.append(f"100x30: the window was {played['window']}")
    manual = next(s for s in scenarios if s["document"] == "manual")
    faults += lacked_characters(args, env, programs[manual["document"]],
                                args.work)
    print(f"{len(scenarios)} scenarios, {keys} keys ({stood} entered as "
          f"they stand, {repeated} runs of one key as one repeating "
          f"event), {frames_seen} frames compared in "
          f"{time.monotonic() - started:.1f} s; {processes} scenarios also "
          f"on the bound program as a process ({process_frames} frames)")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
