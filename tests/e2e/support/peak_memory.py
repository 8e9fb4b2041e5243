#!/usr/bin/env python3
"""Usage: peak_memory.py FILE PROGRAM [ARGUMENT...]

Runs PROGRAM, exits as it does, and writes to FILE the most memory, in kilobytes, that it held.
The figure is read as each of its threads exits, while the process still has its memory. The
kernel's own figure for a process that has ended counts the children it waited for as well, and a
browser that the program runs holds far more than the program itself.
"""
import ctypes
import os
import signal
import sys

TRACEME, CONT, SETOPTIONS = 0, 7, 0x4200
TRACE_CLONE, TRACE_EXIT, EXIT_KILL = 0x8, 0x40, 0x100000
EVENT_CLONE, EVENT_EXIT = 3, 6
ALL_THREADS = 0x40000000

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]


def ptrace(request, tid, data=0):
    if libc.ptrace(request, tid, None, ctypes.c_void_p(data)) == -1:
        error = ctypes.get_errno()
        # A thread that was killed while stopped is no longer there to be resumed.
        if error != 3:
            raise OSError(error, os.strerror(error))


def high_water_mark(pid, tid):
    try:
        with open(f'/proc/{pid}/task/{tid}/status') as status:
            for line in status:
                if line.startswith('VmHWM:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    output, program = sys.argv[1], sys.argv[2:]
    pid = os.fork()
    if pid == 0:
        try:
            ptrace(TRACEME, 0)
            os.execvp(program[0], program)
        except OSError as error:
            print(f'{program[0]}: {error}', file=sys.stderr)
        os._exit(127)
    # What would end this process ends the program, which then ends it.
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, lambda number, _: os.kill(pid, number))
    os.waitpid(pid, 0)  # stopped as it starts the program
    ptrace(SETOPTIONS, pid, TRACE_CLONE | TRACE_EXIT | EXIT_KILL)
    ptrace(CONT, pid)

    peak = 0
    started = set()
    while True:
        try:
            tid, status = os.waitpid(-1, ALL_THREADS)
        except InterruptedError:
            continue
        except ChildProcessError:
            break
        if not os.WIFSTOPPED(status):
            if tid == pid:
                ended = status
            # A later thread may be given the same id.
            started.discard(tid)
            continue
        event, stop = status >> 16, os.WSTOPSIG(status)
        passed = 0
        if event == EVENT_EXIT:
            peak = max(peak, high_water_mark(pid, tid))
        elif event == EVENT_CLONE:
            pass
        elif stop == signal.SIGSTOP and tid not in started and tid != pid:
            # The stop with which a new thread starts to be followed.
            started.add(tid)
        elif stop != signal.SIGTRAP:
            passed = stop
        ptrace(CONT, tid, passed)

    if not peak:
        sys.exit(f'{program[0]} could not be followed to its end')
    with open(output, 'w') as file:
        file.write(f'{peak}\n')
    if os.WIFSIGNALED(ended):
        signal.signal(os.WTERMSIG(ended), signal.SIG_DFL)
        os.kill(os.getpid(), os.WTERMSIG(ended))
    sys.exit(os.waitstatus_to_exitcode(ended))


main()
