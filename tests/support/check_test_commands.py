#!/usr/bin/env python3
"""Fails when a test of the build is registered with an empty argument.

A generator expression that comes out empty in some configurations (an option turned off)
leaves an empty argument on the test's command line, which the program then reads as a
value of its own. Every tree runs this, whatever it was configured with.
"""
import json
import subprocess
import sys


def main():
    ctest, build = sys.argv[1:3]
    listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build],
                             capture_output=True, text=True, check=True).stdout
    bad = [(t["name"], t.get("command", [])) for t in json.loads(listing)["tests"]
           if "" in t.get("command", [])]
    for name, command in bad:
        print(f"{name}: empty argument in {command!r}", file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
