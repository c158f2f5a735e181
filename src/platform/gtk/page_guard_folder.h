#pragma once
// The web process extension carried in the program (src/web_extension/), written into a private
// folder of its own for the web context to load, and removed with the folder when the program
// ends. The folder holds nothing else: the web process loads every module in it.
#include <memory>
#include <string>

namespace velmo::gtk {

class PageGuardFolder {
public:
    // A new folder, mode 0700, in the user's runtime folder (else the temporary folder), holding
    // the extension; none when it cannot be written.
    static std::unique_ptr<PageGuardFolder> create();
    PageGuardFolder(const PageGuardFolder&) = delete;
    PageGuardFolder& operator=(const PageGuardFolder&) = delete;
    ~PageGuardFolder();

    const std::string& path() const { return m_path; }

private:
    explicit PageGuardFolder(std::string path) : m_path(std::move(path)) {}
    std::string m_path;
};

}  // namespace velmo::gtk
