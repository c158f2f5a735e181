/*
 * Fills the application's registry with this platform's services. It then builds the frontend
 * services on the shell's platform commands and gives the shell their access check and link
 * handling.
 */
#include "platform/gtk/register_services.h"

#include "platform/gtk/displays_gtk.h"
#include "platform/gtk/gtk_folder_picker.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/policy/frontend_services.h"
#include "platform/gtk/pasteboard_gtk.h"
#include "platform/posix/open_command.h"
#include "platform/posix/xdg_download_dir.h"
#include "platform/updater/self_updater.h"

namespace velmo::gtk {

void register_platform_services(GtkShell& shell, const ApplicationHandle& app,
                                std::shared_ptr<const AccessPolicy> access_policy) {
    register_pasteboard_service(app);
    register_displays_service(app);
    // The commands' folder picker, download folder and system opener; then the dispatcher's app.
    app.registry().put(make_gtk_folder_picker());
    app.registry().put(make_xdg_download_folder());
    app.registry().put(make_system_opener());
    app.registry().put(make_self_updater_service(built_in_updater_settings()));
    // This runs after the registry entries above are put, and the access policy is moved in here.
    auto frontend = install_frontend_services(shell.platform_commands(), app, std::move(access_policy));
    // The shell receives the check and the link script and opener only after the frontend services
    // exist.
    shell.set_access_check(std::move(frontend.access_check));
    shell.set_link_handling(std::move(frontend.link_script), std::move(frontend.open_link));
}

}  // namespace velmo::gtk
