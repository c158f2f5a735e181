#include "lib/startup.h"
#include "platform/posix/process_entry.h"

int main(int argc, char** argv) {
    velmo::prepare_process();
    velmo::run(argc, argv);
}
