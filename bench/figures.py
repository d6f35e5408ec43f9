"""Prints the figures of a Google Benchmark JSON file: counters named "<name>|<unit>", as
"figure <name> <value> <unit>"; with a second argument, only names starting with it."""
import json
import sys

prefix = sys.argv[2] if len(sys.argv) > 2 else ""
for b in json.load(open(sys.argv[1])).get("benchmarks", []):
    if b.get("error_occurred"):
        sys.exit(f"{b.get('name')}: {b.get('error_message')}")
    for key, value in b.items():
        if isinstance(key, str) and "|" in key and key.startswith(prefix) and isinstance(value, (int, float)):
            name, unit = key.split("|", 1)
            print(f"figure {name} {value:.6g} {unit}")
