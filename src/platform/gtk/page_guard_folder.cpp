/*
 * Writes the page-guard module linked into the program into a new private folder, and removes the
 * module and folder when the object is destroyed. Creation tries the runtime folder and then /tmp.
 */
#include "platform/gtk/page_guard_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

extern "C" const unsigned char velmo_page_guard_module[];
extern "C" const unsigned char velmo_page_guard_module_end[];

namespace velmo::gtk {

namespace {

constexpr const char* module_name = "/velmo-page-guard.so";

// Loops because write may accept fewer bytes than asked; any failed write ends with false.
bool write_all(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

}  // namespace

std::unique_ptr<PageGuardFolder> PageGuardFolder::create() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    // An unset XDG_RUNTIME_DIR gives an empty parent, which is skipped, so /tmp is the only
    // choice.
    for (std::string parent : {std::string(runtime ? runtime : ""), std::string("/tmp")}) {
        if (parent.empty()) continue;
        folder = parent + "/velmo-page-guard-XXXXXX";
        // mkdtemp replaces the X's in the string's own buffer, so on success folder holds the real
        // name.
        if (::mkdtemp(folder.data())) break;  // mode 0700, a name nobody had
        folder.clear();
    }
    if (folder.empty()) return nullptr;
    // The folder is owned before the module is written, so each failure return below destroys it
    // and the destructor removes what exists.
    std::unique_ptr<PageGuardFolder> created(new PageGuardFolder(folder));
    const std::string path = folder + module_name;
    // O_EXCL refuses any existing file; mode 0500 lets only the owner read and execute it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0500);
    if (fd < 0) return nullptr;
    const bool written = write_all(fd, velmo_page_guard_module, size_t(velmo_page_guard_module_end - velmo_page_guard_module));
    if (::close(fd) != 0 || !written) return nullptr;
    return created;
}

PageGuardFolder::~PageGuardFolder() {
    if (m_path.empty()) return;
    ::unlink((m_path + module_name).c_str());
    ::rmdir(m_path.c_str());
}

}  // namespace velmo::gtk
