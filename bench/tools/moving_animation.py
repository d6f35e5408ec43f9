#!/usr/bin/env python3
"""Writes an animation with moving keys from one the editor saved at rest.

usage: moving_animation.py REST.vtm OUT.vtm

The recording camera glides sideways and closer over the ten seconds, the hips sway and the
right hand waves, so every rendered frame differs from the one before it.
"""
import json
import math
import sys


def fmt(v):
    return repr(round(v, 6)).rstrip("0").rstrip(".") if "." in repr(round(v, 6)) else repr(round(v, 6))


TIMES = [0.017] + [float(k) for k in range(1, 11)]


def channel(curves, group, name, moves):
    """Keys the x, y and z curves of one channel at TIMES: its rest value plus moves[axis](t)."""
    for axis in "xyz":
        curve = curves[group + "_" + axis][name + "_" + axis]
        rest = float(curve["Value"][0])
        move = moves.get(axis, lambda t: 0.0)
        curve["Time"] = [fmt(t) for t in TIMES]
        curve["Value"] = [fmt(rest + move(t)) for t in TIMES]


def main():
    rest, out = sys.argv[1], sys.argv[2]
    with open(rest) as f:
        data = json.load(f)
    c = data["Curves"]
    channel(c, "camCurves_loc", "curve_cam_loc", {"x": lambda t: 0.03 * t, "z": lambda t: 0.05 * t})
    channel(c, "animationCurves_loc", "curve_1_loc", {"x": lambda t: 0.12 * math.sin(t * 1.7)})
    channel(c, "animationCurves_loc", "curve_3_loc", {"y": lambda t: 0.25 * abs(math.sin(t * 2.1))})
    with open(out, "w") as f:
        json.dump(data, f, separators=(",", ":"))


if __name__ == "__main__":
    main()
