"""Running the tools of a Windows build here, under Wine: shared by the
golden cases (tests/golden.py) and the fuzz-corpus replay (fuzz/replay.py).

    wine.py EMULATOR PREFIX

makes the Wine prefix PREFIX (unless WINEPREFIX names one) and starts its
server with Wine's system processes, once before a suite's parallel runs.
"""

import os
import shutil
import subprocess
import sys


def find_emulator(given=None):
    """The program that runs a Windows executable, or None."""
    # Debian's wine64 package keeps its loader off PATH.
    names = [given or "wine64"]
    if names[0] == "wine64":
        names.append("/usr/lib/wine/wine64")
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    return None


def environment(base, prefix):
    """`base` with what a quiet, unattended Wine needs; `prefix` unless WINEPREFIX is set."""
    env = dict(base)
    env.setdefault("WINEPREFIX", prefix)
    # No debug chatter, and no Mono or Gecko installer asked for.
    env.update(WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    return env


# How Wine itself fails now and then under the load of a parallel suite,
# whatever the program: a start given up before the program runs (this
# status, with no byte written; the tools end with 0 or 255, or a crash's
# status), and its loader tripping over an assertion of the host's ld.so as
# the process ends (this on standard error). Such a run is made again.
START_FAILED = 1
LOADER_FAILED = "Inconsistency detected by ld.so"

# Wine takes the encoding of the command line and of file names from the
# locale: a tool runs in this one, so that both are UTF-8.
LOCALE = "C.UTF-8"


def keep_server(emulator, env, seconds=60):
    """Keeps the prefix's wineserver up between runs: a start without a
    running server costs the start of Wine's own system processes, half a
    second or more, against some 30 ms with them up. A server started here
    has them started at once with no console: started by a tool's run, they
    would keep its standard output open (the pipe of a case, say) until the
    server ends. A server that already runs keeps its own setting."""
    os.makedirs(env["WINEPREFIX"], exist_ok=True)
    beside = os.path.join(os.path.dirname(os.path.realpath(emulator)), "wineserver")
    server = beside if os.access(beside, os.X_OK) else shutil.which("wineserver")
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
    started = server and subprocess.run([server, f"-p{seconds}"], **quiet).returncode == 0
    if started or not server:
        # Makes the prefix on first use, or brings it up to date.
        subprocess.run([emulator, "wineboot", "-i"], **quiet)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    emulator = find_emulator(sys.argv[1])
    if not emulator:
        sys.exit(f"no emulator {sys.argv[1]}")
    keep_server(emulator, environment(os.environ, sys.argv[2]))
