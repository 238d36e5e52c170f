"""The C library this process runs on, named for reports such as `python -m
korrin`'s. The standard library knows glibc only: under musl,
`platform.libc_ver()` answers ('libc', '') and `platform.platform()` ends in
"-with-libc"."""

import os
import platform
import re
import subprocess
import sysconfig


def describe() -> str:
    """"glibc 2.36" or "musl 1.2.3" (plain "musl" when its loader gives no
    version); otherwise what `platform.libc_ver()` finds."""
    try:
        # Only glibc answers this name, with "glibc 2.36".
        glibc = os.confstr("CS_GNU_LIBC_VERSION")
    except (OSError, ValueError):
        glibc = None
    if glibc:
        return glibc
    # The interpreter's extension modules are built for its libc, and their
    # ABI tag names it (cpython-312-x86_64-linux-musl).
    if (sysconfig.get_config_var("SOABI") or "").endswith("-linux-musl"):
        return _musl()
    return " ".join(part for part in platform.libc_ver() if part) or "unknown"


def _musl() -> str:
    # musl has no call that gives its version; its dynamic loader, at the
    # path every musl program names, prints it when run as a command.
    loader = f"/lib/ld-musl-{platform.machine()}.so.1"
    try:
        banner = subprocess.run([loader], capture_output=True, text=True, timeout=10).stderr
    except (OSError, subprocess.SubprocessError):
        return "musl"
    found = re.search(r"^Version (\S+)$", banner, re.M)
    return f"musl {found[1]}" if found else "musl"
