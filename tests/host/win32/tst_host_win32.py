#!/usr/bin/env python3
"""The Windows host under Wine.

Cross-builds host/win32 with mingw-w64 (tilmo_app.exe, the five plugin DLLs, and in place of
the engine the test engine of this folder), starts a private Xvfb and a fresh Wine prefix, runs
the executable case by case and checks what the test engine wrote down, what reached standard
error and the exit code. Exits 77 (skipped) when mingw-w64, Wine or Xvfb is missing.

Not observable under Wine, so not checked here: the dark title bar (Wine has no DWM), the
console that opens under a debugger, and a real move to a monitor of another DPI (the test
sends WM_DPICHANGED itself).

    tst_host_win32.py --source REPO --build DIR [--werror]
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

SKIP = 77
# Long enough for a machine under a full test run; every wait ends as soon as its condition holds.
WAIT_S = 180
FAILURE_LINE = "Failed to create view controller."
PLUGINS = ["tilmo_audio", "tilmo_connectivity", "tilmo_store", "tilmo_media", "tilmo_voice"]
CLAIMED_RESULT = 0x7E57  # the test engine's answer to the message it handles
VIEW_FILL = "140833"  # what the test engine's view paints its background with


@dataclass
class Case:
    name: str
    argv: list = field(default_factory=list)
    expected_arguments: list = None  # None: argv as given
    via_windows_parent: bool = False  # started by CreateProcessW inside Wine, for \\uXXXX escapes
    dpi: int = 96
    fail: str = ""  # what the test engine is told to fail: "create" or "view"
    steps: list = field(default_factory=list)  # host_poke commands once the window is shown
    check: object = None  # extra check of the run: a function returning a list of problems


def expect_dpi_change(run):
    problems = []
    after = run.line_starting("after WM_DPICHANGED ")
    if not after or "window=100,50,1700x950 " not in after:
        problems.append(f"window not at the suggested rectangle: {after}")
    elif run.lines[run.lines.index(after) - 1] != "view size " + after.split("client=")[1]:
        problems.append("the view did not follow the window to its new client size")
    return problems


def expect_claimed(run):
    if run.poke_output.get("claim", "").strip() != f"result {CLAIMED_RESULT}":
        return [f"the window answered {run.poke_output.get('claim')!r}, not the engine's result"]
    return []


def expect_font_reload(run):
    lines = run.lines
    if "message WM_FONTCHANGE" not in lines:
        return ["WM_FONTCHANGE was not offered to the engine"]
    if lines[lines.index("message WM_FONTCHANGE") + 1] != "fonts reloaded":
        return ["WM_FONTCHANGE did not make the engine reload its fonts"]
    return []


RUN_CASES = [
    # Every case that starts also checks the project paths, the plugins, the first frame, the
    # window's place and size at its DPI, and closing (problems_of).
    Case("two arguments arrive in order, without the program path; 1280 x 720 at 10, 10",
         argv=["--room", "غرفة 7"]),
    Case("no arguments: an empty list", argv=[]),
    # Counted in bytes instead of UTF-16 units, a cut would take half of it.
    Case("an argument of 20,000 Arabic letters (40,000 UTF-8 bytes) arrives whole",
         argv=["غ" * 20000]),
    Case("an argument with invalid UTF-16 is passed on as an empty text",
         argv=["before", "\\uD800", "after"], expected_arguments=["before", "", "after"],
         via_windows_parent=True),
    Case("at 120 DPI the window is 1600 x 900 at 12, 12", dpi=120),
    Case("at 144 DPI the window is 1920 x 1080 at 15, 15", dpi=144),
    Case("a font change makes the engine reload its fonts", steps=[["font-change"]],
         check=expect_font_reload),
    Case("a message the engine handles is answered with the engine's result",
         steps=[["claim"]], check=expect_claimed),
    Case("a DPI change moves the window to the suggested rectangle; the view follows",
         steps=[["dpi-changed", "144", "100", "50", "1800", "1000"]], check=expect_dpi_change),
    Case("no view controller: the failure line and exit code 1", fail="create"),
    Case("a controller without a view: exit code 1, the controller released", fail="view"),
]

# The host's conversion on texts no command line can carry (Windows, and Wine, refuse a
# command line over 32,767 units): piece, count, expected UTF-8 text.
CONVERSION_CASES = [
    ("a text of 40,000 units is cut to 32,767", "x", 40000, "x" * 32767),
    ("the cut is in units, not bytes", "غ", 40000, "غ" * 32767),
    ("a cut never splits a surrogate pair", "\\uD83D\\uDE00", 20000, "\U0001F600" * 16383),
    ("an unpaired high surrogate gives an empty text", "ab\\uD800cd", 1, ""),
    ("an unpaired low surrogate gives an empty text", "\\uDC00", 1, ""),
]

# The user's app theme setting as the title bar reads it: the value given to `reg add` (None:
# no such value), and what the title bar follows. Wine has no DWM to draw it; the decision and
# the registry read are the host's own.
PERSONALIZE_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
TITLE_BAR_CASES = [
    ("AppsUseLightTheme 0: a dark title bar", ["/t", "REG_DWORD", "/d", "0"], "dark"),
    ("AppsUseLightTheme 1: a light title bar", ["/t", "REG_DWORD", "/d", "1"], "light"),
    ("no AppsUseLightTheme: the system's default title bar", None, "default"),
    ("AppsUseLightTheme not a DWORD: the system's default title bar",
     ["/t", "REG_SZ", "/d", "0"], "default"),
]

LAYOUT_CASE = "the bundle: the executable beside the engine and plugin DLLs, data\\app.so"
# Each target of the cross build and the file it must build, relative to the bundle.
BUNDLE_LAYOUT = {
    "tilmo_app": "tilmo_app.exe",
    "tilmo_test_engine": "tilmo_engine.dll",
    "tilmo_stand_in_app": "data/app.so",
    **{f"tilmo_{name}_plugin": f"tilmo_{name}_plugin.dll"
       for name in ("audio", "connectivity", "store", "media", "voice")},
}

RESOURCES_CASE = "the version block, icon group 101 and manifest"
VERSION_BLOCK = {
    "FileVersionNumber": "0.5.0.5",
    "ProductVersionNumber": "0.5.0.5",
    "Translation": "040904e4",
    "FileVersion": "0.5.0+5",
    "ProductVersion": "0.5.0+5",
    "ProductName": "tilmo_app",
    "FileDescription": "tilmo_app",
    "InternalName": "tilmo_app",
    "OriginalFilename": "tilmo_app.exe",
    "CompanyName": "TILMO",  # TILMO_COMPANY_NAME's default
}
ICONS = [f"icon {size} 32" for size in (16, 32, 48, 64, 128, 256)]
MANIFEST_PARTS = [
    'level="asInvoker"', 'uiAccess="false"', ">PerMonitorV2</dpiAwareness>",
    'Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"',
]


class Run:
    def __init__(self, lines, stderr, exit_code, poke_output):
        self.lines, self.stderr, self.exit_code, self.poke_output = (
            lines, stderr, exit_code, poke_output)

    def line_starting(self, prefix):
        return next((line for line in self.lines if line.startswith(prefix)), None)


def log(text):
    print(text, flush=True)


def wait_for(condition, what, deadline_s=WAIT_S):
    end = time.monotonic() + deadline_s
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.05)
    raise TimeoutError(f"waited {deadline_s} s for {what}")


class Wine:
    """A private Xvfb and a fresh prefix in a temporary folder, gone after the test."""

    def __init__(self, wine, wineserver, xvfb, folder):
        self.wine, self.wineserver = wine, wineserver
        self.folder = folder
        read_end, write_end = os.pipe()
        # Xvfb picks a free display and names it on the pipe: no clash with other servers.
        self.xvfb = subprocess.Popen(
            [xvfb, "-displayfd", str(write_end), "-screen", "0", "2560x1600x24", "-nolisten",
             "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": f":{display}",
            "WINEPREFIX": str(folder / "prefix"),
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            # No offers to install Mono or Gecko (dialogs nobody would answer), no menu entries.
            "WINEDLLOVERRIDES": "mscoree,mshtml,winemenubuilder.exe=",
            "HOME": str(folder),
        })
        self.env.pop("TILMO_TEST_ENGINE_FAIL", None)
        self.dpi = 96

    def boot(self):
        subprocess.run([self.wine, "wineboot", "--init"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([self.wineserver, "-w"], env=self.env, check=True)
        # One server for all the runs: each program then starts in a fraction of a second.
        subprocess.run([self.wineserver, "-p"], env=self.env, check=True)
        # The services the first program starts inherit its standard streams and keep them
        # open; started here on /dev/null, no later pipe is held open by them.
        subprocess.run([self.wine, "cmd", "/c", "exit"], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def run(self, *command, env=None, **kwargs):
        return subprocess.run([self.wine, *command], env=env or self.env, text=True,
                              capture_output=True, timeout=WAIT_S, **kwargs)

    def set_dpi(self, dpi):
        if dpi != self.dpi:
            self.run("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                     "REG_DWORD", "/d", str(dpi), "/f", check=True)
            self.dpi = dpi

    def close(self):
        subprocess.run([self.wineserver, "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self.xvfb.terminate()
        self.xvfb.wait()


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def run_case(wine, bundle, poke, case, report):
    wine.set_dpi(case.dpi)
    env = dict(wine.env, TILMO_TEST_ENGINE_REPORT=windows_path(report))
    if case.fail:
        env["TILMO_TEST_ENGINE_FAIL"] = case.fail
    command = [wine.wine, "tilmo_app.exe", *case.argv]
    if case.via_windows_parent:
        command = [wine.wine, str(poke), "start", "tilmo_app.exe", *case.argv]
    # Files, not pipes: the Wine services the first program starts inherit its standard
    # streams and keep them open, so a pipe would never end.
    out_file, err_file = report.with_suffix(".out"), report.with_suffix(".err")
    with open(out_file, "w") as out, open(err_file, "w") as err:
        app = subprocess.Popen(command, cwd=bundle, env=env, stdout=out, stderr=err)

    def lines():
        return report.read_text(encoding="utf-8").splitlines() if report.exists() else []

    poke_output = {}
    try:
        if not case.fail:
            wait_for(lambda: app.poll() is not None or any(
                line.startswith("after frame callbacks") for line in lines()),
                "the window to be shown after the first frame")
            for step in [["view-pixel", VIEW_FILL], *case.steps, ["close"]]:
                poke_output[step[0]] = wine.run(str(poke), *step, cwd=bundle).stdout
        app.wait(timeout=WAIT_S)
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
    exit_code = app.returncode
    stdout = out_file.read_text(encoding="utf-8", errors="replace")
    stderr = err_file.read_text(encoding="utf-8", errors="replace")
    if case.via_windows_parent:
        exit_code = int(stdout.split()[-1]) if stdout.startswith("exit ") else -1
    return Run(lines(), stderr, exit_code, poke_output)


def arguments_in(run):
    count = run.line_starting("arguments ")
    values = [line[len("argument "):] for line in run.lines if line.startswith("argument ")]
    return int(count.split()[1]) if count else None, values


def problems_of(case, run):
    problems = []
    expected = case.argv if case.expected_arguments is None else case.expected_arguments
    count, values = arguments_in(run)
    if count != len(expected) or values != expected:
        shown = [v if len(v) < 40 else f"{v[:10]}... ({len(v)} chars)" for v in values]
        problems.append(f"arguments {shown}, expected {len(expected)} of them as given")
    created = run.line_starting("create ")
    paths = run.lines[run.lines.index(created) + 1:][:4] if created else []
    if paths != ["assets data\\assets", "icu data\\icudtl.dat", "app data\\app.so", "entrypoint "]:
        problems.append(f"project paths: {paths}")

    if case.fail:
        if run.exit_code != 1:
            problems.append(f"exit code {run.exit_code}, expected 1")
        said = FAILURE_LINE in run.stderr
        if said != (case.fail == "create"):
            problems.append(f"failure line {'written' if said else 'missing'}: {run.stderr!r}")
        if any(line.startswith(("registrar", "after frame")) for line in run.lines):
            problems.append("plugins registered or window shown after a failed start")
        if case.fail == "view" and run.lines[-1] != "released":
            problems.append("the controller was not released")
        return problems

    if run.exit_code != 0:
        problems.append(f"exit code {run.exit_code}, expected 0 (stderr {run.stderr!r})")
    # Asked before the window was made; per-monitor aware (2) through the manifest.
    if run.lines[:1] != [f"dpi {case.dpi} awareness 2"]:
        problems.append(f"monitor DPI: {run.lines[:1]}, expected {case.dpi}, per-monitor aware")
    if FAILURE_LINE in run.stderr:
        problems.append("failure line written on a good start")
    plugins = [line for line in run.lines if line.startswith(("registrar ", "registered "))]
    if plugins != [f"{kind} {name}" for name in PLUGINS for kind in ("registrar", "registered")]:
        problems.append(f"plugins: {plugins}")
    # Embedded, asked for a frame, and hidden until that frame showed it in its normal state.
    start = run.lines.index(plugins[-1]) + 1 if plugins else 0
    if run.lines[start:start + 4] != ["native window", "next frame callback", "redraw",
                                      "frame 1 host_visible=0"]:
        problems.append(f"after the plugins: {run.lines[start:start + 4]}")
    shown = run.line_starting("after frame callbacks ")
    scale = case.dpi / 96
    geometry = f"window={int(10 * scale)},{int(10 * scale)}," \
               f"{int(1280 * scale)}x{int(720 * scale)} "
    if not shown or not shown.startswith("after frame callbacks visible=1 zoomed=0 iconic=0 "):
        problems.append(f"not shown in its normal state after the first frame: {shown}")
    elif not shown.endswith(" view child=1 in_host=1 visible=1"):
        problems.append(f"the view is not a shown child of the window: {shown}")
    elif geometry not in shown:
        problems.append(f"{shown}, expected {geometry}")
    elif not created or shown.split("client=")[1].split()[0] != created.split()[1]:
        problems.append(f"view made at {created}, the client area is {shown.split('client=')[1]}")
    # The view is what the window shows.
    if run.poke_output.get("view-pixel", "").strip() != f"pixel {VIEW_FILL}":
        problems.append(f"the window shows {run.poke_output.get('view-pixel')!r}, not the view")
    if run.lines.count("fonts reloaded") != sum(step == ["font-change"] for step in case.steps):
        problems.append("fonts reloaded without a font change")
    if run.lines[-3:] != ["message WM_CLOSE", "message WM_DESTROY", "released"]:
        problems.append(f"closing: {run.lines[-3:]}")
    if case.check:
        problems += case.check(run)
    return problems


def layout_problems(build):
    """The targets' real output files (bundle_layout.txt, written by the build) against the
    layout the engine's relative paths and the host's imports need."""
    bundle = build / "bundle"
    built = dict(line.split(" ", 1) for line in
                 (build / "bundle_layout.txt").read_text().splitlines() if line)
    problems = [f"{target} builds {built.get(target)!r}, expected {path!r}"
                for target, path in BUNDLE_LAYOUT.items() if built.get(target) != path]
    for path in [*BUNDLE_LAYOUT.values(), "data/icudtl.dat"]:
        if not (bundle / path).is_file():
            problems.append(f"{path} is not in the bundle")
    return problems


def title_bar_problems(wine, poke, value, expected):
    if value is None:
        wine.run("reg", "delete", PERSONALIZE_KEY, "/v", "AppsUseLightTheme", "/f")
    else:
        wine.run("reg", "add", PERSONALIZE_KEY, "/v", "AppsUseLightTheme", *value, "/f",
                 check=True)
    got = wine.run(str(poke), "title-bar").stdout.strip()
    return [] if got == expected else [f"title bar {got!r}, expected {expected!r}"]


def resource_problems(wine, poke, bundle):
    problems = []
    version = wine.run(str(poke), "version", "tilmo_app.exe", cwd=bundle).stdout
    fields = dict(line.split("=", 1) for line in version.splitlines() if "=" in line)
    for key, value in VERSION_BLOCK.items():
        if fields.get(key) != value:
            problems.append(f"{key} is {fields.get(key)!r}, expected {value!r}")
    resources = wine.run(str(poke), "resources", "tilmo_app.exe", cwd=bundle).stdout
    icons = [line for line in resources.splitlines() if line.startswith("icon ")]
    if icons != ICONS:
        problems.append(f"icon group 101: {icons}")
    problems += [f"manifest lacks {part}" for part in MANIFEST_PARTS if part not in resources]
    return problems


def conversion_problems(wine, poke, piece, count, expected):
    out = wine.run(str(poke), "utf8", piece, str(count)).stdout.strip()
    got = "" if out == "empty" else bytes.fromhex(out).decode("utf-8")
    if got != expected:
        return [f"{len(got.encode('utf-16-le')) // 2} units, expected "
                f"{len(expected.encode('utf-16-le')) // 2}"]
    return []


def readme_cross_build_command(source):
    """The README's configure line for the cross build, without its comment."""
    for line in (source / "README.md").read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if line.startswith("cmake -S host/win32 -B build-win32 "):
            return line.split("#")[0].strip()
    return None


def tool(*names):
    for name in names:
        found = shutil.which(name) or (name if os.path.isfile(name) else None)
        if found:
            return found
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--werror", action="store_true")
    parser.add_argument("--only", default="", help="run only the cases whose name has this")
    args = parser.parse_args()

    tools = {
        "mingw-w64 g++": tool("x86_64-w64-mingw32-g++"),
        "mingw-w64 windres": tool("x86_64-w64-mingw32-windres"),
        "wine64": tool("/usr/lib/wine/wine64", "wine64", "wine"),
        "wineserver": tool("/usr/lib/wine/wineserver", "wineserver"),
        "Xvfb": tool("Xvfb"),
    }
    missing = [name for name, path in tools.items() if not path]
    if missing:
        log(f"SKIP: {', '.join(missing)} not installed (scripts/install-deps installs them)")
        return SKIP

    started = time.monotonic()
    # Configured with the README's own command, from the repository's root, into our folder.
    configure = readme_cross_build_command(args.source)
    if not configure:
        log("FAIL: the README gives no cross-build command (cmake -S host/win32 -B build-win32 ...)")
        return 1
    configure = configure.replace(" build-win32 ", f" {shlex.quote(str(args.build))} ", 1)
    configure += (f" -DTILMO_WERROR={'ON' if args.werror else 'OFF'}"
                  " -DCMAKE_BUILD_TYPE=RelWithDebInfo")
    subprocess.run(["bash", "-c", configure], cwd=args.source, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(args.build), "-j", str(os.cpu_count() or 2)],
                   check=True, stdout=subprocess.DEVNULL)
    log(f"cross build: {time.monotonic() - started:.1f} s")
    bundle = args.build / "bundle"
    poke = args.build / "tools/host_poke.exe"

    passed = failed = 0

    def verdict(name, problems):
        nonlocal passed, failed
        if problems:
            failed += 1
            log(f"FAIL: {name}")
            for problem in problems:
                log(f"      {problem}")
        else:
            passed += 1
            log(f"PASS: {name}")

    if args.only in LAYOUT_CASE:
        verdict(LAYOUT_CASE, layout_problems(args.build))
    with tempfile.TemporaryDirectory(prefix="tilmo-wine-") as folder:
        wine = Wine(tools["wine64"], tools["wineserver"], tools["Xvfb"], Path(folder))
        try:
            started = time.monotonic()
            wine.boot()
            log(f"wine prefix made: {time.monotonic() - started:.1f} s")
            started = time.monotonic()
            for i, case in enumerate(c for c in RUN_CASES if args.only in c.name):
                report = Path(folder) / f"report-{i}.txt"
                try:
                    run = run_case(wine, bundle, poke, case, report)
                    problems = problems_of(case, run)
                    if problems:
                        problems.append("engine report:\n        " + "\n        ".join(
                            line[:120] for line in run.lines))
                except (TimeoutError, subprocess.TimeoutExpired) as error:
                    problems = [str(error)]
                verdict(case.name, problems)
            for name, piece, count, expected in CONVERSION_CASES:
                if args.only in name:
                    verdict(name, conversion_problems(wine, poke, piece, count, expected))
            for name, value, expected in TITLE_BAR_CASES:
                if args.only in name:
                    verdict(name, title_bar_problems(wine, poke, value, expected))
            if args.only in RESOURCES_CASE:
                verdict(RESOURCES_CASE, resource_problems(wine, poke, bundle))
            log(f"cases under wine: {time.monotonic() - started:.1f} s")
        finally:
            wine.close()

    log(f"{passed} passed, {failed} failed")
    sys.stdout.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
