# SPDX-License-Identifier: MIT
"""The native frames (frames.jsonl, see tests/scenarios/README.md) and how
a frame taken from another build is compared with them."""

import json
import subprocess

ROWS = 25


def load(path):
    with open(path) as f:
        return [json.loads(line) for line in f]


def bind(docbind, text, title, output, raw=False):
    """A document bound into a DOS program with docbind."""
    subprocess.run([docbind, "--dos", "--title", title] +
                   (["--raw"] if raw else []) + [text, "-o", output],
                   check=True)
    with open(output, "rb") as f:
        return f.read()


def _show(chars):
    return chars.decode("cp437").replace("\0", " ")


def difference(native, other):
    """The rows, cursor and ViewState where `other` (a pc.Frame; its view
    None where the build cannot show it) differs from a native frame; empty
    when they agree."""
    lines = []
    for r in range(ROWS):
        row = bytes.fromhex(native["rows"][r])
        attrs = bytes.fromhex(native["attrs"][r])
        if row != other.row(r) or attrs != other.row_attrs(r):
            lines += [f"  row {r} native: {_show(row)!r}",
                      f"  row {r} other:  {_show(other.row(r))!r}",
                      f"  attrs native: {attrs.hex()}",
                      f"  attrs other:  {other.row_attrs(r).hex()}"]
    if tuple(native["cursor"]) != other.cursor:
        lines.append(f"  cursor native {native['cursor']} "
                     f"other {other.cursor}")
    if other.view is not None and tuple(native["view"]) != other.view:
        lines.append(f"  ViewState native {native['view']} other {other.view}")
    return "\n".join(lines)


def describe(scenario, step):
    keys = scenario["keys"]
    after = "start-up" if step == 0 else f"key {step} {keys[step - 1]}"
    return f"{scenario['scenario']}: frame {step} (after {after}) differs"


def files(scenario):
    return {name: bytes.fromhex(data)
            for name, data in scenario["files"].items()}
