#!/usr/bin/python3
"""A failing card for trying the window: serves one image file read-only through FUSE, every read of it
taking SECONDS (as a card whose reads the kernel retries does).

    slow_card.py IMAGE MOUNTPOINT [SECONDS]    # SECONDS defaults to 8; stays in the foreground
    KELVANE_DRIVES="E=MOUNTPOINT/card.img,removable" bin/kelvane

Needs python3-fusepy and /dev/fuse; unmount with `fusermount -u MOUNTPOINT` or Ctrl-C.
"""
import errno
import os
import stat
import sys
import time

from fusepy import FUSE, FuseOSError, Operations

NAME = "/card.img"


class SlowCard(Operations):
    def __init__(self, image, seconds):
        self.image = image
        self.seconds = seconds

    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o555, "st_nlink": 2}
        if path != NAME:
            raise FuseOSError(errno.ENOENT)
        return {"st_mode": stat.S_IFREG | 0o444, "st_nlink": 1, "st_size": os.path.getsize(self.image)}

    def readdir(self, path, fh):
        return [".", "..", NAME[1:]]

    def open(self, path, flags):
        if path != NAME:
            raise FuseOSError(errno.ENOENT)
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return 0

    def read(self, path, size, offset, fh):
        time.sleep(self.seconds)
        with open(self.image, "rb") as card:
            card.seek(offset)
            return card.read(size)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    seconds = float(sys.argv[3]) if len(sys.argv) == 4 else 8.0
    # direct_io: every read reaches read() above, none is served from the page cache.
    FUSE(SlowCard(os.path.abspath(sys.argv[1]), seconds), sys.argv[2], foreground=True, ro=True, nothreads=False,
         direct_io=True, allow_other=False)
