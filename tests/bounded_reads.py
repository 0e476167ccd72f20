# Reads from a running program and waits for its end, each within a bound,
# for the tests that run the real binary: past the bound the program is
# killed and the fault says what did not come.
import os
import select
import subprocess
import time


def read_pipes(p, pipes, limit, done=lambda first: False):
    """What P writes on PIPES (its file objects, such as p.stdout) until
    DONE(what the first has given) holds or every pipe has ended: a list of
    bytes, one a pipe, and None; or, when nothing more came for LIMIT
    seconds, what came and a fault that says so (P is killed)."""
    got = [bytearray() for _ in pipes]
    open_fds = {pipe.fileno(): i for i, pipe in enumerate(pipes)}
    deadline = time.monotonic() + limit
    while open_fds and not done(got[0]):
        left = deadline - time.monotonic()
        ready = select.select(list(open_fds), [], [], left)[0] if left > 0 else []
        if not ready:
            p.kill()
            p.wait()
            return [bytes(g) for g in got], "nothing more within %d s: killed" % limit
        for fd in ready:
            chunk = os.read(fd, 65536)
            if chunk:
                got[open_fds[fd]] += chunk
            else:
                del open_fds[fd]
    return [bytes(g) for g in got], None


def wait_for(p, limit):
    """None once P has ended within LIMIT seconds; else a fault (P is killed)."""
    try:
        p.wait(timeout=limit)
        return None
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return "still running after %d s: killed" % limit


def pending_signals(pid):
    """The signals sent to the process and not yet taken by a handler."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("ShdPnd:"):
                    return int(line.split()[1], 16)
    except OSError:
        pass
    return 0


def signal_taken(p, number, limit):
    """None once P has taken signal NUMBER sent to it (no longer pending) or
    has ended, within LIMIT seconds; else a fault (P is killed)."""
    deadline = time.monotonic() + limit
    while p.poll() is None and pending_signals(p.pid) & (1 << (number - 1)):
        if time.monotonic() >= deadline:
            p.kill()
            p.wait()
            return "signal %d still not taken after %d s: killed" % (number, limit)
        time.sleep(0.005)
    return None
