#!/usr/bin/env python3
"""The language-pair dialog of the real program on a file with many language codes.

Usage: bench_pair_dialog.py QUILLON [CODES]

Writes a UTF-16 TMX file whose units hold CODES distinct language codes (10000 unless given) and one with two codes,
starts the program on each under a private Xvfb and prints the wall time from the start until the dialog
"Select Language Pair" is visible (the best of three runs), as `name: value ms` lines. The difference of the two
is what the lists of the dialog cost.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from bench_gui import start_xvfb  # the same private Xvfb


def write_tmx(path, codes):
    lines = ['<?xml version="1.0" encoding="UTF-16"?>', '<tmx version="1.4">',
             '<header creationtool="bench" srclang="x00000" datatype="plaintext">', '</header>', '<body>']
    for k in range(0, codes, 2):
        lines.append('<tu>')
        for c in (k, min(k + 1, codes - 1)):
            lines += ['<tuv xml:lang="x%05d">' % c, '<seg>unit %d</seg>' % c, '</tuv>']
        lines.append('</tu>')
    lines += ['</body>', '</tmx>', '']
    with open(path, 'wb') as out:
        out.write(b'\xff\xfe' + '\r\n'.join(lines).encode('utf-16-le'))


def time_to_dialog(quillon, tmx, env, limit=300.0):
    home = tempfile.mkdtemp(prefix='bench_pair.')
    try:
        path = os.path.join(home, 'f.tmx')
        shutil.copy(tmx, path)
        run_env = dict(env, HOME=home, XDG_CONFIG_HOME=home, QUILLON_REGISTRY_DIR=os.path.join(home, 'registry'))
        start = time.monotonic()
        program = subprocess.Popen([quillon, path], env=run_env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            while time.monotonic() - start < limit:
                found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^Select Language Pair$'],
                                       env=run_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                if found.returncode == 0 and found.stdout.strip():
                    return (time.monotonic() - start) * 1000.0
                time.sleep(0.01)
            return None
        finally:
            program.kill()
            program.wait()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    quillon = os.path.abspath(sys.argv[1])
    codes = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    xvfb, display = start_xvfb()
    work = tempfile.mkdtemp(prefix='bench_pair_files.')
    try:
        env = dict(os.environ, DISPLAY=display, GTK_A11Y='none', NO_AT_BRIDGE='1')
        for count in (2, codes):
            tmx = os.path.join(work, 'codes%d.tmx' % count)
            write_tmx(tmx, count)
            times = [time_to_dialog(quillon, tmx, env) for _ in range(3)]
            shown = [t for t in times if t is not None]
            value = '%.0f ms' % min(shown) if len(shown) == len(times) else 'not shown within 300 s'
            print('pair_dialog_%d_codes: %s' % (count, value), flush=True)
    finally:
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
