/* How long a GTK program's main loop is held: sends _NET_WM_PING to one of its windows without
 * pause, one at a time, for SECONDS, and prints the longest and the median wait for the answer
 * (GTK answers on its main thread by sending the ping back to the root window).
 *   DISPLAY=:n main_loop_ping WINDOW_ID SECONDS   →  "longest 12.3 ms, median 0.4 ms, 1234 pings" */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int compare(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    Display* display = XOpenDisplay(NULL);
    if (!display) return 1;
    Window window = (Window)strtoul(argv[1], NULL, 0);
    Window root = DefaultRootWindow(display);
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    XSelectInput(display, root, SubstructureNotifyMask);
    double end = now_ms() + atof(argv[2]) * 1e3, longest = 0;
    size_t count = 0, capacity = 1 << 16;
    double* waits = malloc(capacity * sizeof *waits);
    for (unsigned long serial = 1; now_ms() < end; ++serial) {
        XEvent event = {0};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)ping;
        event.xclient.data.l[1] = (long)serial;  /* a timestamp for the owner; used here as a serial */
        event.xclient.data.l[2] = (long)window;
        double sent = now_ms();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        for (;;) {
            XNextEvent(display, &event);
            if (event.type == ClientMessage && (Atom)event.xclient.data.l[0] == ping &&
                (unsigned long)event.xclient.data.l[1] == serial)
                break;
        }
        double wait = now_ms() - sent;
        if (wait > longest) longest = wait;
        if (count < capacity) waits[count++] = wait;
    }
    qsort(waits, count, sizeof *waits, compare);
    printf("longest %.1f ms, median %.2f ms, %zu pings\n", longest, count ? waits[count / 2] : 0, count);
    return 0;
}
