/* Writes and deletes files on an NTFS image through libntfs-3g, without FUSE, so that tests can make the
 * volumes they scan: folders, files from host files (also at an offset, which leaves a sparse start),
 * files written in turns so that their runs interleave, compressed folders, hard links and deletes.
 *
 *   ntfs_fixture_tool IMAGE COMMAND... where each command is one of
 *     mkdir PATH
 *     put PATH HOSTFILE [OFFSET]
 *     interleave PATH1 HOST1 PATH2 HOST2 CHUNK
 *     compress DIRPATH
 *     link PATH NEWPATH
 *     delete PATH
 *     many DIRPATH COUNT     COUNT files of 4 KiB named s0, s1 ... in DIRPATH
 *     thin DIRPATH COUNT     deletes every second of them again (s0, s2 ...)
 *     fill PATH              a file that grows until the volume is full
 *     series DIRPATH COUNT BYTES SEED
 *                            COUNT files f0, f1 ... in DIRPATH, file i of BYTES bytes made as the tests'
 *                            patternBytes(BYTES, SEED + i) makes them (BYTES 0: empty files, records only)
 *     sieve DIRPATH COUNT STEP FIRST
 *                            deletes f<FIRST>, f<FIRST + STEP> ... below f<COUNT> again
 *   many, fill and thin in that order leave free space only in holes of 4 KiB: a file written next has
 *   a run per hole.
 *   Paths on the volume start with '/'; names are UTF-8.
 */
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <ntfs-3g/types.h>
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/layout.h>
#include <ntfs-3g/security.h>
#include <ntfs-3g/unistr.h>
#include <ntfs-3g/volume.h>

static ntfs_volume *vol;

static int fail(const char *what, const char *path) {
    fprintf(stderr, "ntfs_fixture_tool: %s %s: %s\n", what, path, strerror(errno));
    return 1;
}

/* The folder that holds PATH, and PATH's last component as UTF-16. */
static ntfs_inode *open_parent(const char *path, ntfschar **uname, int *ulen) {
    char *copy = strdup(path);
    char *slash = strrchr(copy, '/');
    if (!slash) { free(copy); errno = EINVAL; return NULL; }
    *slash = '\0';
    ntfs_inode *dir = ntfs_pathname_to_inode(vol, NULL, copy[0] ? copy : "/");
    *uname = NULL;
    *ulen = ntfs_mbstoucs(slash + 1, uname);
    free(copy);
    if (*ulen <= 0) { if (dir) ntfs_inode_close(dir); return NULL; }
    return dir;
}

static ntfs_inode *create(const char *path, mode_t type) {
    ntfschar *uname;
    int ulen;
    ntfs_inode *dir = open_parent(path, &uname, &ulen);
    if (!dir) return NULL;
    ntfs_inode *ni = ntfs_create(dir, const_cpu_to_le32(0), uname, (u8)ulen, type);
    free(uname);
    if (ni) {
        /* A new inode is closed through its folder, which then learns its name. */
        const u64 number = ni->mft_no;
        ntfs_inode_close_in_dir(ni, dir);
        ni = ntfs_inode_open(vol, number);
    }
    ntfs_inode_close(dir);
    return ni;
}

static char *slurp(const char *host, s64 *size) {
    FILE *f = fopen(host, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *buf = malloc(*size ? (size_t)*size : 1);
    if (buf && fread(buf, 1, (size_t)*size, f) != (size_t)*size) { free(buf); buf = NULL; }
    fclose(f);
    return buf;
}

static int write_at(ntfs_inode *ni, s64 offset, const char *buf, s64 size) {
    ntfs_attr *na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
    if (!na) return -1;
    s64 done = 0;
    while (done < size) {
        s64 n = ntfs_attr_pwrite(na, offset + done, size - done, buf + done);
        if (n <= 0) { ntfs_attr_close(na); return -1; }
        done += n;
    }
    int rc = ntfs_attr_pclose(na);
    ntfs_attr_close(na);
    return rc;
}

static int cmd_put(const char *path, const char *host, s64 offset) {
    s64 size;
    char *buf = slurp(host, &size);
    if (!buf) return fail("read", host);
    ntfs_inode *ni = create(path, S_IFREG);
    if (!ni) { free(buf); return fail("create", path); }
    int rc = write_at(ni, offset, buf, size);
    free(buf);
    ntfs_inode_close(ni);
    return rc ? fail("write", path) : 0;
}

static int cmd_interleave(const char *p1, const char *h1, const char *p2, const char *h2, s64 chunk) {
    s64 s1, s2;
    char *b1 = slurp(h1, &s1), *b2 = slurp(h2, &s2);
    if (!b1 || !b2) return fail("read", h1);
    ntfs_inode *n1 = create(p1, S_IFREG), *n2 = create(p2, S_IFREG);
    if (!n1 || !n2) return fail("create", p1);
    for (s64 at = 0; at < s1 || at < s2; at += chunk) {
        if (at < s1 && write_at(n1, at, b1 + at, s1 - at < chunk ? s1 - at : chunk)) return fail("write", p1);
        if (at < s2 && write_at(n2, at, b2 + at, s2 - at < chunk ? s2 - at : chunk)) return fail("write", p2);
    }
    ntfs_inode_close(n1);
    ntfs_inode_close(n2);
    free(b1);
    free(b2);
    return 0;
}

static int cmd_compress(const char *path) {
    ntfs_inode *ni = ntfs_pathname_to_inode(vol, NULL, path);
    if (!ni) return fail("open", path);
    le32 attrib = ni->flags | FILE_ATTR_COMPRESSED;
    int rc = ntfs_set_ntfs_attrib(ni, (const char *)&attrib, sizeof attrib, 0);
    ntfs_inode_close(ni);
    return rc ? fail("compress", path) : 0;
}

static int cmd_link(const char *path, const char *newpath) {
    ntfs_inode *ni = ntfs_pathname_to_inode(vol, NULL, path);
    if (!ni) return fail("open", path);
    ntfschar *uname;
    int ulen;
    ntfs_inode *dir = open_parent(newpath, &uname, &ulen);
    if (!dir) return fail("open parent", newpath);
    int rc = ntfs_link(ni, dir, uname, (u8)ulen);
    free(uname);
    ntfs_inode_close(dir);
    ntfs_inode_close(ni);
    return rc ? fail("link", newpath) : 0;
}

static int cmd_delete(const char *path) {
    ntfs_inode *ni = ntfs_pathname_to_inode(vol, NULL, path);
    if (!ni) return fail("open", path);
    ntfschar *uname;
    int ulen;
    ntfs_inode *dir = open_parent(path, &uname, &ulen);
    if (!dir) return fail("open parent", path);
    /* ntfs_delete closes both inodes whatever it answers. */
    int rc = ntfs_delete(vol, path, ni, dir, uname, (u8)ulen);
    free(uname);
    return rc ? fail("delete", path) : 0;
}

static int cmd_many(const char *dir, int count, int thin) {
    char path[4096];
    char block[4096];
    memset(block, 'h', sizeof block);
    for (int i = 0; i < count; i += thin ? 2 : 1) {
        snprintf(path, sizeof path, "%s/s%d", dir, i);
        if (thin) {
            if (cmd_delete(path)) return 1;
            continue;
        }
        ntfs_inode *ni = create(path, S_IFREG);
        if (!ni) return fail("create", path);
        int rc = write_at(ni, 0, block, sizeof block);
        ntfs_inode_close(ni);
        if (rc) return fail("write", path);
    }
    return 0;
}

/* The bytes of the tests' patternBytes(size, seed). */
static void pattern_bytes(char *out, s64 size, unsigned seed) {
    unsigned x = seed * 2654435761u + 1;
    for (s64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = (char)(unsigned char)x;
    }
}

static int cmd_series(const char *dir, int count, s64 bytes, unsigned seed, int step, int first) {
    char path[4096];
    char *buf = malloc(bytes > 0 ? (size_t)bytes : 1);
    if (!buf) return fail("allocate", dir);
    int rc = 0;
    for (int i = first; i < count && rc == 0; i += step) {
        snprintf(path, sizeof path, "%s/f%d", dir, i);
        if (step > 1) {
            rc = cmd_delete(path);
            continue;
        }
        ntfs_inode *ni = create(path, S_IFREG);
        if (!ni) { rc = fail("create", path); break; }
        pattern_bytes(buf, bytes, seed + (unsigned)i);
        if (bytes > 0 && write_at(ni, 0, buf, bytes)) rc = fail("write", path);
        ntfs_inode_close(ni);
    }
    free(buf);
    return rc;
}

static int cmd_fill(const char *path) {
    ntfs_inode *ni = create(path, S_IFREG);
    if (!ni) return fail("create", path);
    static char block[1 << 20];
    s64 at = 0;
    for (s64 step = sizeof block; step >= 4096; step /= 16)
        while (write_at(ni, at, block, step) == 0) at += step;
    /* A volume with no free cluster at all refuses even a new file's first run: give some back. */
    ntfs_attr *na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
    int rc = na && at > (256 << 10) ? ntfs_attr_truncate(na, at - (256 << 10)) : -1;
    if (na) ntfs_attr_close(na);
    ntfs_inode_close(ni);
    return rc ? fail("fill", path) : 0;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: ntfs_fixture_tool IMAGE COMMAND...\n");
        return 2;
    }
    setlocale(LC_ALL, "C.UTF-8");
    vol = ntfs_mount(argv[1], NTFS_MNT_NONE);
    if (!vol) return fail("mount", argv[1]);
    NVolSetCompression(vol);
    int rc = 0;
    for (int i = 2; i < argc && rc == 0;) {
        const char *cmd = argv[i];
        int left = argc - i - 1;
        if (!strcmp(cmd, "mkdir") && left >= 1) {
            ntfs_inode *ni = create(argv[i + 1], S_IFDIR);
            rc = ni ? ntfs_inode_close(ni) : fail("mkdir", argv[i + 1]);
            i += 2;
        } else if (!strcmp(cmd, "put") && left >= 2) {
            s64 offset = 0;
            int used = 3;
            if (left >= 3 && argv[i + 3][0] >= '0' && argv[i + 3][0] <= '9') {
                offset = strtoll(argv[i + 3], NULL, 10);
                used = 4;
            }
            rc = cmd_put(argv[i + 1], argv[i + 2], offset);
            i += used;
        } else if (!strcmp(cmd, "interleave") && left >= 5) {
            rc = cmd_interleave(argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4], strtoll(argv[i + 5], NULL, 10));
            i += 6;
        } else if (!strcmp(cmd, "compress") && left >= 1) {
            rc = cmd_compress(argv[i + 1]);
            i += 2;
        } else if (!strcmp(cmd, "link") && left >= 2) {
            rc = cmd_link(argv[i + 1], argv[i + 2]);
            i += 3;
        } else if ((!strcmp(cmd, "many") || !strcmp(cmd, "thin")) && left >= 2) {
            rc = cmd_many(argv[i + 1], atoi(argv[i + 2]), cmd[0] == 't');
            i += 3;
        } else if (!strcmp(cmd, "series") && left >= 4) {
            rc = cmd_series(argv[i + 1], atoi(argv[i + 2]), strtoll(argv[i + 3], NULL, 10),
                            (unsigned)strtoul(argv[i + 4], NULL, 10), 1, 0);
            i += 5;
        } else if (!strcmp(cmd, "sieve") && left >= 4) {
            int step = atoi(argv[i + 3]);
            rc = step > 1 ? cmd_series(argv[i + 1], atoi(argv[i + 2]), 0, 0, step, atoi(argv[i + 4]))
                          : fail("sieve step", argv[i + 3]);
            i += 5;
        } else if (!strcmp(cmd, "fill") && left >= 1) {
            rc = cmd_fill(argv[i + 1]);
            i += 2;
        } else if (!strcmp(cmd, "delete") && left >= 1) {
            rc = cmd_delete(argv[i + 1]);
            i += 2;
        } else {
            fprintf(stderr, "ntfs_fixture_tool: bad command at %s\n", cmd);
            rc = 2;
        }
    }
    if (ntfs_umount(vol, FALSE)) return fail("unmount", argv[1]);
    return rc;
}
