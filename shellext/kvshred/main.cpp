// kvshred: the file managers' "Secure Delete" action runs `kvshred -- PATH...`; this host loads the
// registered secure-delete handler and runs its item on the paths. Exit 0 ran, 1 no handler or item,
// 2 wrong arguments.
#include <QApplication>
#include <cstdio>

#include "shred_host.h"

int main(int argc, char** argv) {
    std::vector<std::string> paths;
    if (!kv::shredhost::parseArguments(argc, argv, paths)) {
        std::fprintf(stderr, "usage: kvshred -- PATH...\n");
        return kv::shredhost::kWrongArguments;
    }
    // Qt sees none of the paths: a file named like one of its options ("-style") must stay a path.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    return kv::shredhost::runShredHost(paths);
}
