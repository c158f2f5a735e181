/* The floor for the launch benchmark: one GTK 3 window with one WebKitGTK 4.1 web view loading
 * the URI given, set up as the program sets up its panel (900x680, sandboxed web process, website
 * data in the user's folders) and nothing else: no application scheme, no bridge, no services.
 * Pages from file: URLs may load module scripts from files beside them (the panel's chunks).
 *
 *   bare_webview [--automation] [--stub SCRIPT] [--second URI2] URI
 *
 * --stub: a script run at document start in every page (bench/bridge_stub.js answers the front
 * end's calls in the page). --second: a second, undecorated 360x76 window whose view is related to
 * the first (one web process for both), as the program's float-notify window is. With --automation
 * the view can be driven by WebKitWebDriver (browserName "velmo"), as the program can. Closing the
 * first window hides it, as the program's panel is hidden; Ctrl+Q, SIGINT and SIGTERM end it. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static WebKitWebView *view;

static WebKitWebView *on_create_web_view(WebKitAutomationSession *session, gpointer data) {
    (void)session;
    (void)data;
    return view;
}

static void on_automation_started(WebKitWebContext *context, WebKitAutomationSession *session, gpointer data) {
    (void)context;
    (void)data;
    WebKitApplicationInfo *info = webkit_application_info_new();
    webkit_application_info_set_name(info, "velmo");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

static gboolean on_key_press(GtkWidget *widget, GdkEventKey *event, gpointer data) {
    (void)widget;
    (void)data;
    if ((event->state & GDK_CONTROL_MASK) && (event->keyval == GDK_KEY_q || event->keyval == GDK_KEY_Q)) {
        gtk_main_quit();
        return TRUE;
    }
    return FALSE;
}

static gboolean on_signal(gpointer data) {
    (void)data;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    const char *uri = NULL, *stub = NULL, *second = NULL;
    gboolean automation = FALSE;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--automation") == 0)
            automation = TRUE;
        else if (strcmp(argv[i], "--stub") == 0 && i + 1 < argc)
            stub = argv[++i];
        else if (strcmp(argv[i], "--second") == 0 && i + 1 < argc)
            second = argv[++i];
        else
            uri = argv[i];
    }
    if (!uri) {
        g_printerr("usage: %s [--automation] URI\n", argv[0]);
        return 2;
    }

    gchar *data_dir = g_build_filename(g_get_user_data_dir(), "velmo-bare-webview", NULL);
    gchar *cache_dir = g_build_filename(g_get_user_cache_dir(), "velmo-bare-webview", NULL);
    WebKitWebsiteDataManager *data_manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, NULL);
    WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    g_free(data_dir);
    g_free(cache_dir);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
    }

    WebKitUserContentManager *content = webkit_user_content_manager_new();
    if (stub) {
        gchar *script = NULL;
        if (!g_file_get_contents(stub, &script, NULL, NULL)) {
            g_printerr("cannot read %s\n", stub);
            return 2;
        }
        WebKitUserScript *user = webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
        webkit_user_content_manager_add_script(content, user);
        webkit_user_script_unref(user);
        g_free(script);
    }

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare webview");
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 680);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                        "is-controlled-by-automation", automation, NULL));
    WebKitSettings *settings = webkit_web_view_get_settings(view);
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), NULL);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), NULL);
    g_unix_signal_add(SIGINT, on_signal, NULL);
    g_unix_signal_add(SIGTERM, on_signal, NULL);

    webkit_web_view_load_uri(view, uri);
    gtk_widget_show_all(window);
    if (second) {
        GtkWidget *small = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_decorated(GTK_WINDOW(small), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(small), 360, 76);
        GtkWidget *related = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, "user-content-manager",
                                                     content, NULL));
        gtk_container_add(GTK_CONTAINER(small), related);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(related), second);
        gtk_widget_show_all(small);
    }
    gtk_main();
    return 0;
}
