#!/usr/bin/env python3
"""The Debian package as it is built: cpack into a temporary folder, then its control fields,
its maintainer scripts and the tree it unpacks into a throwaway root.

Voice takes its elements from GStreamer plugins that nothing links against, so dpkg-shlibdeps
cannot find them; the package must depend on their packages itself. The table below names the
element, the plugin file it comes from and the Debian package holding it; where the element is
installed here, the table is checked against the machine too (gst-inspect-1.0 and dpkg -S).
Exits 77 (skipped) without dpkg-deb or cpack.

    tst_package.py --build DIR [--voice]      (--voice: the build has the voice client)
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SKIP = 77

# element, plugin file, package
VOICE_ELEMENTS = [
    ("webrtcbin", "libgstwebrtc.so", "gstreamer1.0-plugins-bad"),
    ("webrtcdsp", "libgstwebrtcdsp.so", "gstreamer1.0-plugins-bad"),
    ("dtlssrtpenc", "libgstdtls.so", "gstreamer1.0-plugins-bad"),
    ("srtpenc", "libgstsrtp.so", "gstreamer1.0-plugins-bad"),
    ("nicesrc", "libgstnice.so", "gstreamer1.0-nice"),
    ("opusenc", "libgstopus.so", "gstreamer1.0-plugins-base"),
    ("audioconvert", "libgstaudioconvert.so", "gstreamer1.0-plugins-base"),
    ("audioresample", "libgstaudioresample.so", "gstreamer1.0-plugins-base"),
    ("volume", "libgstvolume.so", "gstreamer1.0-plugins-base"),
    ("rtpopuspay", "libgstrtp.so", "gstreamer1.0-plugins-good"),
    ("rtpbin", "libgstrtpmanager.so", "gstreamer1.0-plugins-good"),
    ("level", "libgstlevel.so", "gstreamer1.0-plugins-good"),
    ("pulsesrc", "libgstpulseaudio.so", "gstreamer1.0-plugins-good"),
]

# What the unpacked root must hold, and the launcher's target.
FILES = ["usr/bin/tilmo", "usr/lib/tilmo/tilmo_app", "usr/lib/tilmo/libtilmo_engine.so",
         "usr/lib/tilmo/data/app.so", "usr/lib/tilmo/data/icudtl.dat"]


def log(text):
    print(text, flush=True)


def package_names(field):
    """The package names of a Depends-like field, alternatives included."""
    return {re.split(r"[\s(:]", part.strip())[0]
            for group in field.split(",") for part in group.split("|") if part.strip()}


def installed_package_of(element, plugin):
    """The package holding the element's plugin here, or None where it is not installed."""
    inspect = shutil.which("gst-inspect-1.0")
    if not inspect:
        return None
    out = subprocess.run([inspect, element], capture_output=True, text=True).stdout
    found = re.search(r"^\s*Filename\s+(\S+)", out, re.MULTILINE)
    if not found:
        return None
    path = Path(found.group(1))
    if path.name != plugin:
        return f"(element {element} comes from {path.name}, not {plugin})"
    # Packages list their files under /usr on a merged /usr.
    candidates = [path] if str(path).startswith("/usr/") else [path, "/usr" / path.relative_to("/")]
    for candidate in candidates:
        owner = subprocess.run(["dpkg", "-S", str(candidate)], capture_output=True, text=True)
        if owner.returncode == 0:
            return owner.stdout.split(":")[0]
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--voice", action="store_true")
    args = parser.parse_args()
    cpack, dpkg_deb = shutil.which("cpack"), shutil.which("dpkg-deb")
    if not cpack or not dpkg_deb:
        log("SKIP: cpack or dpkg-deb missing")
        return SKIP

    problems = []
    with tempfile.TemporaryDirectory(prefix="tilmo-deb-") as folder:
        folder = Path(folder)
        subprocess.run([cpack, "-G", "DEB", "-B", str(folder / "out")], cwd=args.build,
                       check=True, stdout=subprocess.DEVNULL)
        debs = list((folder / "out").glob("*.deb"))
        if len(debs) != 1:
            log(f"FAIL: cpack made {debs}")
            return 1
        deb = debs[0]

        def field(name):
            return subprocess.run([dpkg_deb, "-f", str(deb), name], capture_output=True,
                                  text=True, check=True).stdout.strip()

        depends = package_names(field("Depends"))
        # The libraries it links against are found as before.
        for library in ("libqt6core6", "libqt6widgets6", "libc6"):
            if library not in depends:
                problems.append(f"Depends lacks {library}: {field('Depends')}")
        if args.voice:
            for element, plugin, package in VOICE_ELEMENTS:
                if package not in depends:
                    problems.append(f"{element} ({plugin}) needs {package}, not in Depends")
                here = installed_package_of(element, plugin)
                if here and here != package:
                    problems.append(f"{element} is in {here} here, the table says {package}")

        # No maintainer scripts: the engine's folder is not one the loader searches, so an
        # ldconfig run there does nothing.
        control = folder / "control"
        subprocess.run([dpkg_deb, "-e", str(deb), str(control)], check=True)
        for script in ("preinst", "postinst", "prerm", "postrm"):
            if (control / script).exists():
                problems.append(f"{script}: {(control / script).read_text()!r}")

        root = folder / "root"
        subprocess.run([dpkg_deb, "-x", str(deb), str(root)], check=True)
        for path in FILES:
            if not (root / path).is_file():
                problems.append(f"{path} is not in the package")
        # The executable finds its engine beside itself, wherever the tree is unpacked.
        ldd = subprocess.run(["ldd", str(root / "usr/lib/tilmo/tilmo_app")],
                             capture_output=True, text=True).stdout
        engine = next((line for line in ldd.splitlines() if "libtilmo_engine.so" in line), "")
        if str(root / "usr/lib/tilmo/libtilmo_engine.so") not in engine:
            problems.append(f"the unpacked tilmo_app loads its engine from: {engine.strip()!r}")

    for problem in problems:
        log(f"FAIL: {problem}")
    log("ok" if not problems else "FAILED")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
