"""Claims a block of loopback ports for one build folder's test programs, whose built-in origins
name a port, so that two build folders on one machine never share one.

    test_port_block.py BUILD_DIR SIZE [CURRENT]

Prints the first port of the block. CURRENT (the block the folder's cache already holds) is kept
while no other live build folder holds it. Claims are files in a machine-wide folder, one per block,
holding the owner's path; a claim whose owner has no CMakeCache.txt any more is free again. A new
folder starts at a block drawn from its path and takes the first one that is unclaimed and on which
nothing listens now. Blocks lie below the kernel's range for ports chosen at run time (port 0)."""
import contextlib
import hashlib
import os
import socket
import sys

REGISTRY = os.environ.get("PLOMIRA_TEST_PORT_REGISTRY", "/tmp/plomira-test-ports")
LOWEST = 20000


def first_ephemeral():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def owner(base):
    try:
        with open(os.path.join(REGISTRY, str(base))) as f:
            return f.read().strip()
    except OSError:
        return None


def live(folder):
    return os.path.exists(os.path.join(folder, "CMakeCache.txt"))


def quiet(base, size):
    """True when nothing listens on any port of the block now."""
    for port in range(base, base + size):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
            try:
                probe.bind(("127.0.0.1", port))
            except OSError:
                return False
    return True


def claim(base, build):
    """Writes the claim; False when another live folder holds the block."""
    path = os.path.join(REGISTRY, str(base))
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    except FileExistsError:
        holder = owner(base)
        if holder not in (build, None, "") and live(holder):
            return False
        # Ours already, or left by a folder that is gone: take it over, whole.
        staged = f"{path}.{os.getpid()}"
        with open(staged, "w") as f:
            f.write(build + "\n")
        os.replace(staged, path)
        return owner(base) == build
    with os.fdopen(fd, "w") as f:
        f.write(build + "\n")
    return True


def main():
    build = os.path.realpath(sys.argv[1])
    size = int(sys.argv[2])
    current = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3].isdigit() else None
    os.makedirs(REGISTRY, exist_ok=True)
    with contextlib.suppress(OSError):
        os.chmod(REGISTRY, 0o1777)
    blocks = (first_ephemeral() - LOWEST) // size
    if blocks < 1:
        sys.exit("no room for a block of test ports below the ephemeral range")
    if current is not None and claim(current, build):
        print(current)
        return
    start = int(hashlib.sha256(build.encode()).hexdigest(), 16) % blocks
    for i in range(blocks):
        base = LOWEST + ((start + i) % blocks) * size
        if owner(base) not in (None, build) and live(owner(base)):
            continue
        if quiet(base, size) and claim(base, build):
            print(base)
            return
    sys.exit("every block of test ports is taken")


if __name__ == "__main__":
    main()
