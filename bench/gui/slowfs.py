#!/usr/bin/python3
# A slow card for the window's pictures and timings: serves the image files of FOLDER read-only through FUSE
# at MOUNTPOINT, every read taking DELAY seconds (default 8), as a failing card's reads do while the kernel
# retries them. Runs in the foreground until unmounted (fusermount -u MOUNTPOINT). Needs python3-fusepy.
#
#   bench/gui/slowfs.py FOLDER MOUNTPOINT [DELAY]
import errno
import os
import stat
import sys
import time

import fusepy


class SlowImages(fusepy.Operations):
    def __init__(self, folder, delay):
        self.folder = folder
        self.delay = delay

    def _file(self, path):
        name = path.lstrip("/")
        full = os.path.join(self.folder, name)
        if "/" in name or not os.path.isfile(full):
            raise fusepy.FuseOSError(errno.ENOENT)
        return full

    def getattr(self, path, fh=None):
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2)
        return dict(st_mode=stat.S_IFREG | 0o444, st_nlink=1, st_size=os.path.getsize(self._file(path)))

    def readdir(self, path, fh):
        return [".", ".."] + sorted(n for n in os.listdir(self.folder) if os.path.isfile(os.path.join(self.folder, n)))

    def open(self, path, flags):
        self._file(path)
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise fusepy.FuseOSError(errno.EROFS)
        return 0

    def read(self, path, size, offset, fh):
        time.sleep(self.delay)
        with open(self._file(path), "rb") as image:
            image.seek(offset)
            return image.read(size)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: slowfs.py FOLDER MOUNTPOINT [DELAY]")
    delay = float(sys.argv[3]) if len(sys.argv) == 4 else 8.0
    # direct_io: no page cache, so every read of the window waits as a failing card makes it wait. The mount's
    # source names the folder it serves, as a path: a bare name (fusepy's default, the class's) could be a
    # file relative to anywhere, and the drive rule would then tell no drive's use while this is mounted.
    folder = os.path.abspath(sys.argv[1])
    fusepy.FUSE(SlowImages(folder, delay), sys.argv[2], foreground=True, ro=True, direct_io=True, fsname=folder)
