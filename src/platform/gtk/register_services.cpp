#include "platform/gtk/register_services.h"

#include "lib/app_context.h"
#include "platform/gtk/gtk_shell.h"

namespace velmo::gtk {

void register_platform_services(GtkShell& shell, const ApplicationHandle& app, const AppContext& context) {
    (void)shell;
    (void)app;
    (void)context;
}

}  // namespace velmo::gtk
