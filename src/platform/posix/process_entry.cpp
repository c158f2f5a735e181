#include "platform/posix/process_entry.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velmo {

void prepare_process() {
    int null_fd = -1;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (null_fd >= 0) {
            if (::dup2(null_fd, fd) < 0) std::abort();
            continue;
        }
        // With the lower descriptors open, open() returns exactly `fd`.
        int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) std::abort();
        null_fd = opened;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // A write past the file-size limit fails with EFBIG, which the writer reports, rather than
    // ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
    pthread_setname_np(pthread_self(), "main");
}

}  // namespace velmo
