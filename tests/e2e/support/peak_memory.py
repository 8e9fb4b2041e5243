#!/usr/bin/env python3
"""Usage: peak_memory.py FILE PROGRAM [ARGUMENT...]

Runs PROGRAM, exits as it does, and writes to FILE the most memory, in kilobytes, that it held.
The figure is read when its main thread is about to exit, while the process still has all of its
memory: the high-water mark belongs to the process, so threads that ended before cannot lower it.
The kernel's own figure for a process that has ended counts the children it waited for as well,
and a browser that the program runs holds far more than the program itself.
"""
import ctypes
import os
import signal
import sys

TRACEME, CONT, GETSIGINFO, SETOPTIONS = 0, 7, 0x4202, 0x4200
TRACE_EXIT, EXIT_KILL = 0x40, 0x100000
EVENT_EXIT = 6

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]


def ptrace(request, pid, data=0):
    """Gives the error number, or 0."""
    if libc.ptrace(request, pid, None, data) == -1:
        return ctypes.get_errno()
    return 0


def high_water_mark(pid):
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    return 0


def untraceable(error):
    """Why this machine will not let the program be followed."""
    reason = f'the program cannot be followed for its memory (ptrace: {os.strerror(error)})'
    try:
        with open('/proc/sys/kernel/yama/ptrace_scope') as scope:
            level = scope.read().strip()
        if level in ('2', '3'):
            return f'{reason}: kernel.yama.ptrace_scope is {level}'
    except OSError:
        pass
    return f'{reason}: a seccomp filter or a container may forbid it'


def start(program):
    """Starts the program, followed and stopped as it begins."""
    failures, failed = os.pipe()
    os.set_inheritable(failed, False)  # closed by a successful exec, which the parent then sees
    pid = os.fork()
    if pid == 0:
        os.close(failures)
        error = ptrace(TRACEME, 0)
        if error:
            message = untraceable(error)
        else:
            try:
                os.execvp(program[0], program)
            except OSError as failure:
                message = f'{program[0]}: {failure.strerror}'
        os.write(failed, message.encode())
        os._exit(1)
    os.close(failed)
    with os.fdopen(failures, 'rb') as pipe:
        message = pipe.read().decode()
    if message:
        os.waitpid(pid, 0)
        sys.exit(f'peak_memory.py: {message}')
    return pid


def main():
    output, program = sys.argv[1], sys.argv[2:]
    pid = start(program)
    ended = None

    # What would end this process ends the program, which then ends it.
    def forward(number, _):
        if ended is None:
            try:
                os.kill(pid, number)
            except ProcessLookupError:
                pass

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, forward)
    os.waitpid(pid, 0)  # the stop at its exec
    ptrace(SETOPTIONS, pid, TRACE_EXIT | EXIT_KILL)
    ptrace(CONT, pid)

    # Only the main thread is followed; its other threads and the processes it starts run freely.
    peak = 0
    while ended is None:
        try:
            _, status = os.waitpid(pid, 0)
        except InterruptedError:
            continue
        if not os.WIFSTOPPED(status):
            ended = status
            break
        passed = 0
        if status >> 16 == EVENT_EXIT:
            peak = high_water_mark(pid)
        elif os.WSTOPSIG(status) != signal.SIGTRAP:
            # A signal on its way is passed on. The stop of the whole process that a stopping
            # signal then brings has no signal information, and it is ended here at once: a
            # followed program cannot be left stopped, and one that is measured need not be.
            siginfo = ctypes.create_string_buffer(128)
            if not ptrace(GETSIGINFO, pid, ctypes.addressof(siginfo)):
                passed = os.WSTOPSIG(status)
        ptrace(CONT, pid, passed)

    if not peak:
        sys.exit(f'peak_memory.py: {program[0]} could not be followed to its end')
    with open(output, 'w') as file:
        file.write(f'{peak}\n')
    if os.WIFSIGNALED(ended):
        signal.signal(os.WTERMSIG(ended), signal.SIG_DFL)
        os.kill(os.getpid(), os.WTERMSIG(ended))
    sys.exit(os.waitstatus_to_exitcode(ended))


main()
