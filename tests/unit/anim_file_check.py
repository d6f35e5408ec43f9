#!/usr/bin/env python3
"""Checks an animation file with Python's own JSON reader: compact bytes in the fixed member
order, seven-significant-digit numbers, and the curve layout. Exit status 0 when it is right."""
import json
import re
import struct
import sys

LOC = [f"curve_{i + 1}_loc_" for i in range(10)]
ROT = [f"curve_{i + 1}_rot_" for i in range(6)]
SCL = [f"curve_{i + 1}_scale_" for i in range(5)]
F1 = ["BrowInnerL", "BrowInnerR", "BrowOuterL", "BrowOuterR", "CheekL", "CheekR", "Jaw", "LeftEye", "RightEye"]
F2 = ["LipLowerL", "LipLowerR", "LipCornerL", "LipCornerR", "LipUpperL", "LipUpperR", "LowerLidL", "LowerLidR",
      "UpperLidL", "UpperLidR"]


def layout():
    out = []
    out += [(f"animationCurves_loc_{c}", [n + c for n in LOC]) for c in "xyz"]
    out += [(f"animationCurves_rot_{c}", [n + c for n in ROT]) for c in "wxyz"]
    out += [(f"animationCurves_scale_{c}", [n + c for n in SCL]) for c in "xyz"]
    out += [("camCurves_focal", ["curve_cam_focal"])]
    out += [(f"camCurves_loc_{c}", [f"curve_cam_loc_{c}"]) for c in "xyz"]
    out += [(f"camCurves_rot_{c}", [f"curve_cam_rot_{c}"]) for c in "wxyz"]
    out += [("faceCurves_1_w", [f"curve_{n}_w" for n in F1[6:]])]
    out += [(f"faceCurves_1_{c}", [f"curve_{n}_{c}" for n in F1]) for c in "xyz"]
    out += [(f"faceCurves_2_{c}", [f"curve_{n}_{c}" for n in F2]) for c in "xyz"]
    return out


def single(text):
    """The number as the single-precision value it stands for."""
    return struct.unpack("f", struct.pack("f", float(text)))[0]


def fail(msg):
    print("anim_file_check:", msg, file=sys.stderr)
    sys.exit(1)


def main(path):
    raw = open(path, "rb").read()
    if raw.startswith(b"\xef\xbb\xbf"):
        fail("byte-order mark")
    text = raw.decode("utf-8")
    doc = json.loads(text)
    again = json.dumps(doc, separators=(",", ":"), ensure_ascii=False)
    if again != text:
        fail("not the compact form of its own content")
    if list(doc.keys()) != ["Name", "Time", "Curves"]:
        fail(f"top-level members {list(doc.keys())}")
    days = "Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday"
    months = "January|February|March|April|May|June|July|August|September|October|November|December"
    if not re.fullmatch(rf"({days}), \d\d ({months}) \d{{4}} \d\d:\d\d", doc["Time"]):
        fail(f"save time {doc['Time']!r}")
    expected = layout()
    if [a for a, _ in expected] != list(doc["Curves"].keys()):
        fail("component arrays out of order")
    count = 0
    for array, names in expected:
        curves = doc["Curves"][array]
        if list(curves.keys()) != names:
            fail(f"curves of {array}: {list(curves.keys())}")
        for name in names:
            curve = curves[name]
            if list(curve.keys()) != ["Time", "Value"] or len(curve["Time"]) != len(curve["Value"]):
                fail(f"{name} is malformed")
            times = [single(t) for t in curve["Time"]]
            if times != sorted(set(times)):
                fail(f"{name}: times not ascending")
            for s in curve["Time"] + curve["Value"]:
                if ("%.7G" % single(s)) != s:
                    fail(f"{name}: {s!r} is not %.7G of its value")
            count += 1
    if count != 137:
        fail(f"{count} curves")
    print("ok", count, "curves")


if __name__ == "__main__":
    main(sys.argv[1])
