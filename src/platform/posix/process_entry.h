#pragma once

namespace velmo {

// Reopens closed standard descriptors on "/dev/null" (aborting when that fails), ignores SIGPIPE
// and SIGXFSZ process-wide (a write then fails with EPIPE or EFBIG) and names the calling thread
// "main". Call first thing in main().
void prepare_process();

}  // namespace velmo
