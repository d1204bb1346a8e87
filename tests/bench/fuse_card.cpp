// The FUSE card: the kernel's FUSE protocol spoken over /dev/fuse directly (no libfuse), for one read-only
// file in one folder.
#include "bench/fuse_card.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kv::test {
namespace {

constexpr uint64_t kRootNode = FUSE_ROOT_ID;
constexpr uint64_t kCardNode = 2;
constexpr const char* kCardName = "card.img";
constexpr uint32_t kMaxTransfer = 128 * 1024;
// The largest request the kernel sends (a header and a write of kMaxTransfer; this card takes no writes).
constexpr size_t kRequestBuffer = kMaxTransfer + 4096;

// The test process's mounts are its own (a mount namespace of its own, unshared once while it has no other
// thread): a card left behind by a test that crashed goes with the process. Where that cannot be had the
// card is mounted beside the machine's mounts, and unmounted when it dies.
void ownMounts() {
    static const bool done = [] {
        if (::unshare(CLONE_NEWNS) != 0) return false;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)done;
}

fuse_attr attributes(uint64_t node, uint64_t imageBytes) {
    fuse_attr attr{};
    attr.ino = node;
    attr.nlink = node == kRootNode ? 2 : 1;
    attr.mode = node == kRootNode ? (S_IFDIR | 0555) : (S_IFREG | 0444);
    attr.size = node == kRootNode ? 0 : imageBytes;
    attr.blksize = 4096;
    attr.blocks = (attr.size + 511) / 512;
    return attr;
}

}  // namespace

std::string FuseCard::unavailable() {
    if (::geteuid() != 0) return "needs root: the test mounts its FUSE card itself";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
    return {};
}

FuseCard::FuseCard(const std::string& image, const std::string& mountPoint) : mountPoint_(mountPoint) {
    image_.reset(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!image_ || ::fstat(image_.get(), &info) != 0) {
        error_ = "cannot open " + image + ": " + std::strerror(errno);
        return;
    }
    imageBytes_ = static_cast<uint64_t>(info.st_size);
    ownMounts();
    // The kvbench under test must not inherit the driver's end: the card would outlive the driver.
    device_.reset(::open("/dev/fuse", O_RDWR | O_CLOEXEC));
    stop_.reset(::eventfd(0, EFD_CLOEXEC));
    if (!device_ || !stop_) {
        error_ = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
        return;
    }
    const std::string options = "fd=" + std::to_string(device_.get()) +
                                ",rootmode=40000,user_id=0,group_id=0,max_read=" + std::to_string(kMaxTransfer);
    if (::mount("kvcard", mountPoint_.c_str(), "fuse.kvcard", MS_RDONLY | MS_NOSUID | MS_NODEV, options.c_str()) !=
        0) {
        error_ = "cannot mount a FUSE card on " + mountPoint_ + ": " + std::strerror(errno);
        return;
    }
    mounted_ = true;
    server_ = std::thread([this] { serve(); });
}

FuseCard::~FuseCard() {
    if (server_.joinable()) {
        const uint64_t one = 1;
        (void)!::write(stop_.get(), &one, sizeof one);
        server_.join();
    }
    // A card whose driver went is still mounted (every access of it fails); a detached one is gone already.
    device_.reset();
    if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
}

void FuseCard::pullAt(uint64_t offset, Pull how) {
    pullHow_ = how;
    pullOffset_ = offset;
}

void FuseCard::failReadsAt(uint64_t offset, int error) {
    failError_ = error;
    failOffset_ = offset;
}

void FuseCard::serve() {
    std::vector<uint8_t> request(kRequestBuffer);
    for (;;) {
        pollfd waits[2] = {{device_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[1].revents != 0) return;
        const ssize_t got = ::read(device_.get(), request.data(), request.size());
        if (got < 0) {
            // ENOENT: a request the kernel took back (its caller was interrupted); ENODEV: the card's mount
            // is gone and nobody holds it any more.
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;
            return;
        }
        if (!handle(request.data(), static_cast<size_t>(got))) return;
    }
}

void FuseCard::reply(uint64_t unique, int error, const void* payload, size_t bytes) {
    std::vector<uint8_t> out(sizeof(fuse_out_header) + (error == 0 ? bytes : 0));
    fuse_out_header header{};
    header.len = static_cast<uint32_t>(out.size());
    header.error = -error;
    header.unique = unique;
    std::memcpy(out.data(), &header, sizeof header);
    if (error == 0 && bytes != 0) std::memcpy(out.data() + sizeof header, payload, bytes);
    // A reply to a request the kernel gave up on fails with ENOENT; nobody waits for it any more.
    (void)!::write(device_.get(), out.data(), out.size());
}

void FuseCard::pull() {
    pulled_ = true;
    if (pullHow_ == Pull::Unmounted) {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
        mounted_ = false;
        return;
    }
    // The driver's end closed: the kernel drops the connection and fails every request, the one in flight too.
    device_.reset();
}

bool FuseCard::handle(const uint8_t* request, size_t bytes) {
    fuse_in_header in{};
    if (bytes < sizeof in) return true;
    std::memcpy(&in, request, sizeof in);
    const uint8_t* arg = request + sizeof in;
    const size_t argBytes = std::min<size_t>(bytes, in.len) - sizeof in;
    switch (in.opcode) {
    case FUSE_INIT: {
        fuse_init_in init{};
        std::memcpy(&init, arg, std::min(argBytes, sizeof init));
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = std::min<uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = init.max_readahead;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.max_write = kMaxTransfer;
        out.time_gran = 1;
        reply(in.unique, 0, &out, sizeof out);
        return true;
    }
    case FUSE_LOOKUP: {
        const std::string name(reinterpret_cast<const char*>(arg), strnlen(reinterpret_cast<const char*>(arg), argBytes));
        if (in.nodeid != kRootNode || name != kCardName) {
            reply(in.unique, ENOENT, nullptr, 0);
            return true;
        }
        if (failing_) {
            reply(in.unique, failError_, nullptr, 0);
            return true;
        }
        // Nothing is kept by the kernel: every look at the card's name asks the card, so a pulled card is
        // seen at once.
        fuse_entry_out out{};
        out.nodeid = kCardNode;
        out.generation = 1;
        out.attr = attributes(kCardNode, imageBytes_);
        reply(in.unique, 0, &out, sizeof out);
        return true;
    }
    case FUSE_GETATTR: {
        if (in.nodeid != kRootNode && in.nodeid != kCardNode) {
            reply(in.unique, ENOENT, nullptr, 0);
            return true;
        }
        fuse_attr_out out{};
        out.attr = attributes(in.nodeid, imageBytes_);
        reply(in.unique, 0, &out, sizeof out);
        return true;
    }
    case FUSE_OPEN: {
        fuse_open_in open{};
        std::memcpy(&open, arg, std::min(argBytes, sizeof open));
        if ((open.flags & O_ACCMODE) != O_RDONLY) {
            reply(in.unique, EROFS, nullptr, 0);
            return true;
        }
        // Every read reaches the card: none is answered from the page cache.
        fuse_open_out out{};
        out.open_flags = FOPEN_DIRECT_IO;
        reply(in.unique, 0, &out, sizeof out);
        return true;
    }
    case FUSE_OPENDIR: {
        const fuse_open_out out{};
        reply(in.unique, 0, &out, sizeof out);
        return true;
    }
    case FUSE_READ: {
        fuse_read_in read{};
        std::memcpy(&read, arg, std::min(argBytes, sizeof read));
        const uint64_t last = read.offset + (read.size != 0 ? read.size - 1 : 0);
        if (!pulled_ && last >= pullOffset_) {
            pull();
            if (!device_) return false;
        }
        if (last >= failOffset_) failing_ = true;
        if (failing_) {
            ++failed_;
            reply(in.unique, failError_, nullptr, 0);
            return true;
        }
        ++reads_;
        std::vector<uint8_t> data(std::min(read.size, kMaxTransfer));
        const ssize_t got = ::pread(image_.get(), data.data(), data.size(), static_cast<off_t>(read.offset));
        if (got < 0) reply(in.unique, EIO, nullptr, 0);
        else reply(in.unique, 0, data.data(), static_cast<size_t>(got));
        return true;
    }
    case FUSE_STATFS: {
        fuse_statfs_out out{};
        out.st.bsize = 512;
        out.st.frsize = 512;
        out.st.namelen = 255;
        reply(in.unique, 0, &out, sizeof out);
        return true;
    }
    case FUSE_READDIR:  // an empty listing: the card is reached by its name alone
    case FUSE_RELEASE:
    case FUSE_RELEASEDIR:
    case FUSE_FLUSH:
    case FUSE_ACCESS: reply(in.unique, 0, nullptr, 0); return true;
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT: return true;  // the kernel wants no answer
    case FUSE_DESTROY: reply(in.unique, 0, nullptr, 0); return false;
    default: reply(in.unique, ENOSYS, nullptr, 0); return true;
    }
}

}  // namespace kv::test
