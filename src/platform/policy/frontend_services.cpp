#include "platform/policy/frontend_services.h"

#include "app_config.h"
#include "platform/net/http_commands.h"
#include "platform/opener/opener_commands.h"
#include "platform/posix/open_command.h"
#include "platform/posix/paths.h"
#include "platform/secret/keyring_commands.h"
#include "platform/store/store_commands.h"

namespace velmo {

AccessCheck make_access_check(std::shared_ptr<const AccessPolicy> policy) {
    return [policy](const CommandCall& call) { return policy->check_call(call); };
}

FrontendServices install_frontend_services(PlatformCommands& commands, const ApplicationHandle& app,
                                           std::shared_ptr<const AccessPolicy> policy) {
    const std::string data = data_dir(config::identifier);
    (void)make_private_folder(data);  // a store's save reports it if this failed

    // Transfers and open commands can take long (the client sets no time-out): each gets its own
    // thread, so they never hold up the task pool's workers.
    TaskSpawner own_thread = [app](std::function<void()> task) {
        auto shared = std::make_shared<std::function<void()>>(std::move(task));
        if (!spawn_thread("platform-io", default_thread_stack, [shared] { (*shared)(); }))
            app.spawn_task([shared] { (*shared)(); });
    };
    TaskSpawner pool = [app](std::function<void()> task) { app.spawn_task(std::move(task)); };
    auto stores = make_store_collection(data);
    app.registry().put(stores);
    register_store_commands(commands, stores);

    HttpClientOptions options;
    options.cookie_jar = data + "/cookies.txt";
    options.extra_ca_file = std::string(config::test_ca_file);
    options.user_agent = std::string(config::product_name) + "/" + std::string(config::version);
    options.spawn = own_thread;
    if (auto client = HttpClient::create(options)) {
        app.registry().put(client.value());
        register_http_commands(commands, client.value(), policy);
    }

    register_opener_commands(commands, run_open_command, own_thread);

    auto credentials = std::make_shared<CredentialStore>(std::string(config::identifier));
    app.registry().put(credentials);
    register_keyring_commands(commands, credentials, pool);
    // The panel reads the session token as it starts: the service is reached while it loads.
    pool([credentials] { credentials->connect(); });

    return FrontendServices{make_access_check(policy), std::string(link_click_page_script()),
                            make_link_opener(run_open_command, own_thread)};
}

}  // namespace velmo
