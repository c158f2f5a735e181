/* The floor of the save benchmark: the cheapest known way on this system for a page to hand a
 * document's bytes to native code that writes them: one GTK 3 window with one WebKitGTK 4.1 web
 * view whose page POSTs the bytes as request bodies of 2 MiB to its own URI scheme, AT_ONCE of them
 * on their way at a time (1: one after the other), each naming where it starts; the handler reads
 * each body straight into its place in one buffer and, once the last byte is in, writes the file as
 * the program does (a hidden temporary name in the folder, fsync, link into place), then answers.
 * The page times each save from its first byte handed over to the answer.
 *
 *   tight_save FOLDER MIB RUNS [AT_ONCE]   → "run N: T ms" per run on standard output
 *
 * The page fills the bytes with the save benchmark's pattern, so the files compare equal. Its web
 * process is not sandboxed: the hand-over costs the same, and the sandbox cannot reach a display
 * started in the network namespace `make bench` runs in when another display took its number. */
#include <fcntl.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static const char *folder;
static GByteArray *buffer;
static size_t total, received;
static int runs_left, at_once = 1;

static const char *page_template =
    "<!doctype html><script>"
    "const fill = (n, seed) => { const b = new Uint8Array(n); let x = seed >>> 0;"
    "  for (let i = 0; i < n; i++) { x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0; b[i] = x & 255; } return b; };"
    "const BODY = 2 << 20;"
    "(async () => { for (let run = 0; run < %d; run++) {"
    "  const bytes = fill(%d << 20, 1234 + run); const start = performance.now(); let next = 0;"
    "  const send = async () => { while (next < bytes.length) { const at = next; next += BODY;"
    "    await (await fetch('/part/' + run + '/' + at, { method: 'POST', body: bytes.subarray(at, at + BODY) })).text(); } };"
    "  await Promise.all(Array.from({ length: %d }, send));"
    "  await fetch('/report/' + run + '/' + (performance.now() - start).toFixed(1));"
    "} await fetch('/quit'); })();"
    "</script>";

static void finish_text(WebKitURISchemeRequest *request, const char *text) {
    GInputStream *stream = g_memory_input_stream_new_from_data(g_strdup(text), (gssize)strlen(text), g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)strlen(text), "text/html");
    g_object_unref(stream);
}

static int write_file(int run) {
    char target[4096], temporary[4096];
    snprintf(target, sizeof target, "%s/tight-%d.bin", folder, run);
    snprintf(temporary, sizeof temporary, "%s/.tight-%d.tmp", folder, run);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < total) {
        ssize_t n = write(fd, buffer->data + done, total - done);
        if (n <= 0) break;
        done += (size_t)n;
    }
    int ok = done == total && fsync(fd) == 0;
    close(fd);
    unlink(target);
    ok = ok && link(temporary, target) == 0;
    unlink(temporary);
    return ok ? 0 : -1;
}

static void serve(WebKitURISchemeRequest *request, gpointer data) {
    (void)data;
    const char *path = webkit_uri_scheme_request_get_path(request);
    int run = 0;
    if (strcmp(path, "/") == 0) {
        gchar *page = g_strdup_printf(page_template, runs_left, atoi(g_getenv("TIGHT_MIB")), at_once);
        finish_text(request, page);
        g_free(page);
        return;
    }
    size_t offset = 0;
    if (sscanf(path, "/part/%d/%zu", &run, &offset) == 2 && offset < total) {
        GInputStream *body = webkit_uri_scheme_request_get_http_body(request);
        gssize n;
        while (body && offset < total && (n = g_input_stream_read(body, buffer->data + offset, total - offset, NULL, NULL)) > 0) {
            offset += (size_t)n;
            received += (size_t)n;
        }
        if (body) g_object_unref(body);
        if (received == total) {
            if (write_file(run) != 0) fprintf(stderr, "writing run %d failed\n", run);
            received = 0;
        }
        finish_text(request, "");
        return;
    }
    char ms[64];
    if (sscanf(path, "/report/%d/%63s", &run, ms) == 2) {
        printf("run %d: %s ms\n", run, ms);
        fflush(stdout);
        finish_text(request, "");
        return;
    }
    finish_text(request, "");
    if (strcmp(path, "/quit") == 0) gtk_main_quit();
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: %s FOLDER MIB RUNS [AT_ONCE]\n", argv[0]);
        return 2;
    }
    if (argc == 5) at_once = atoi(argv[4]);
    folder = argv[1];
    g_setenv("TIGHT_MIB", argv[2], TRUE);
    runs_left = atoi(argv[3]);
    total = (size_t)atoi(argv[2]) << 20;
    buffer = g_byte_array_sized_new((guint)total);
    g_byte_array_set_size(buffer, (guint)total);  /* untouched until the bodies come */

    WebKitWebContext *context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "tight", serve, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "tight");
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 680);
    WebKitWebView *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, "tight://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
