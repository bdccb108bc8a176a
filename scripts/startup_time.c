/* Time from starting the program to its main window being mapped on the X server.
 * Usage: startup_time PROGRAM [RUNS]  (DISPLAY set). Each run starts on the simulated device with a fresh,
 * empty home folder, as a first start.
 * Watches the root window for MapNotify and takes the first mapped top-level window whose title starts with
 * "Quarvel basic" and that is wider than the splash (600 pixels). Prints each run in seconds and the median. */
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int IsMainWindow(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.width <= 600) return 0;
    /* WM_NAME as set, whatever its type (the toolkit writes it as UTF-8). */
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* name = NULL;
    if (XGetWindowProperty(d, w, XA_WM_NAME, 0, 64, False, AnyPropertyType, &type, &format, &count, &after,
                           &name) != Success)
        return 0;
    const char* title = "Quarvel basic";
    int match = name && format == 8 && count >= strlen(title) && memcmp(name, title, strlen(title)) == 0;
    if (name) XFree(name);
    return match;
}

static int Compare(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s PROGRAM [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? atoi(argv[2]) : 9;
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    double* times = calloc((size_t)runs, sizeof(double));
    for (int i = 0; i < runs; ++i) {
        XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
        XSync(d, True);
        char home[] = "/tmp/quarvel-startup-XXXXXX";
        if (!mkdtemp(home)) {
            perror("mkdtemp");
            return 1;
        }
        const double start = Now();
        const pid_t child = fork();
        if (child == 0) {
            setenv("QUARVEL_HOME", home, 1);
            setenv("QUARVEL_DEVICE", "sim", 1);
            int null = open("/dev/null", 1);
            dup2(null, 1);
            dup2(null, 2);
            execl(argv[1], argv[1], (char*)NULL);
            _exit(127);
        }
        double shown = -1;
        while (shown < 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && IsMainWindow(d, e.xmap.window)) shown = Now() - start;
            if (Now() - start > 30) break;
        }
        times[i] = shown;
        printf("%.3f ", shown);
        fflush(stdout);
        kill(child, SIGTERM);
        waitpid(child, NULL, 0);
        char remove[96];
        snprintf(remove, sizeof remove, "rm -rf '%s'", home);
        if (system(remove) != 0) fprintf(stderr, "could not remove %s\n", home);
        XSelectInput(d, DefaultRootWindow(d), NoEventMask);
        usleep(300000);
    }
    qsort(times, (size_t)runs, sizeof(double), Compare);
    printf(" median %.3f\n", times[runs / 2]);
    return 0;
}
