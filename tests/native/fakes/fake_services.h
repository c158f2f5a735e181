/*
 * Fakes of the login-item switch, folder picker, download folder lookup and system opener, each
 * answering with a value the test sets in a public field. Each fake except the download folder
 * counts or lists its calls, so tests can check how often and with what it was asked.
 */
#pragma once
// Recording fakes of the command services: login items, folder picker, download folder, opener.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/download_dir.h"
#include "platform/folder_picker.h"
#include "platform/login_items.h"
#include "platform/open_command.h"

namespace velmo::fakes {

class FakeLoginItems final : public LoginItems {
public:
    // Every query counts, failing ones too, and a set error wins over the stored value.
    Result<bool> is_enabled() override {
        ++queries;
        if (error) return make_error(*error);
        return enabled;
    }
    Result<void> enable() override { return change(true); }
    Result<void> disable() override { return change(false); }

    bool enabled = false;
    int queries = 0, changes = 0;
    std::optional<std::string> error;

private:
    // changes counts every attempt, failing ones included. On error, enabled keeps its previous
    // value.
    Result<void> change(bool value) {
        ++changes;
        if (error) return make_error(*error);
        enabled = value;
        return {};
    }
};

class FakeFolderPicker final : public FolderPicker {
public:
    // Each requested start folder is kept in call order under a lock, and answer is returned
    // unchanged.
    std::optional<std::string> pick_folder(const std::optional<std::string>& start_dir) override {
        std::lock_guard lock(m_mutex);
        starts.push_back(start_dir);
        return answer;
    }
    std::optional<std::string> answer;  // nothing: the user cancels
    std::vector<std::optional<std::string>> starts;

private:
    std::mutex m_mutex;
};

class FakeDownloadFolder final : public DownloadFolder {
public:
    explicit FakeDownloadFolder(std::optional<std::string> folder) : folder(std::move(folder)) {}
    std::optional<std::string> download_dir() override { return folder; }
    std::optional<std::string> folder;
};

class FakeOpener final : public SystemOpener {
public:
    Result<bool> open(const std::string& target) override { return record("open", target); }
    Result<bool> reveal(const std::string& path) override { return record("reveal", path); }

    Result<bool> answer = true;
    std::vector<std::string> calls;

private:
    // Entries read "open <target>" or "reveal <path>". Unlike the picker's starts, calls is not
    // guarded by a lock.
    Result<bool> record(const char* what, const std::string& target) {
        calls.push_back(std::string(what) + " " + target);
        return answer;
    }
};

}  // namespace velmo::fakes
