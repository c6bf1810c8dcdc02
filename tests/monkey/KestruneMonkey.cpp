// A monkey for a Standalone build: starts the application, finds its window on the X display and
// feeds it random input for a bounded time (clicks, drags, wheel turns, typing, key chords, pastes
// of garbage from a clipboard it owns, window sizes from 1 x 1 to 8000 x 8000), then closes it.
//
//   kestrune-monkey --app PATH --window NAME --seconds N --seed S --scratch DIR
//
// The application inherits the environment (sanitizer options among it); when the monkey runs as
// root the application runs as nobody, so what random typing saves in a file dialog can land only
// where nobody may write. Exit status 0 when the application lived through the run and quit when
// asked; the actions done are printed, and the last ones again when it did not.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
struct Options
{
    std::string app, window, scratch;
    double seconds = 90.0;
    unsigned seed = 1;
};

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i], value = argv[i + 1];

        if (key == "--app")
            o.app = value;
        else if (key == "--window")
            o.window = value;
        else if (key == "--scratch")
            o.scratch = value;
        else if (key == "--seconds")
            o.seconds = std::atof (value.c_str());
        else if (key == "--seed")
            o.seed = (unsigned) std::strtoul (value.c_str(), nullptr, 10);
        else
            return false;
    }

    return ! o.app.empty() && ! o.window.empty() && ! o.scratch.empty() && o.seconds > 0.0;
}

pid_t startApp (const Options& o)
{
    const pid_t pid = fork();

    if (pid != 0)
        return pid;

    const auto log = o.scratch + "/app.log";
    const int out = open (log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);

    if (out >= 0)
    {
        dup2 (out, 1);
        dup2 (out, 2);
        close (out);
    }

    setenv ("HOME", (o.scratch + "/home").c_str(), 1);
    setenv ("KESTRUNE_PRESET_ROOT", (o.scratch + "/presets").c_str(), 1);

    if (geteuid() == 0 && (setgid (65534) != 0 || setuid (65534) != 0))
        _exit (126);

    execl (o.app.c_str(), o.app.c_str(), (char*) nullptr);
    _exit (127);
}

/** A window's title, in whatever string type it was set (JUCE sets WM_NAME as UTF8_STRING, which
    XFetchName does not read). */
std::string titleOf (Display* display, Window window)
{
    for (const Atom property : { (Atom) XA_WM_NAME, XInternAtom (display, "_NET_WM_NAME", False) })
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;

        if (XGetWindowProperty (display, window, property, 0, 256, False, AnyPropertyType, &type, &format,
                                &count, &after, &data)
                == Success
            && data != nullptr && format == 8)
            title.assign (reinterpret_cast<const char*> (data), count);

        if (data != nullptr)
            XFree (data);

        if (! title.empty())
            return title;
    }

    return {};
}

/** The top-level window of that name, looking one level below each top-level window too. */
Window findWindow (Display* display, Window parent, const std::string& name, int depth = 0)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;

    if (XQueryTree (display, parent, &root, &up, &children, &count) == 0)
        return 0;

    Window found = 0;

    for (unsigned i = 0; i < count && found == 0; ++i)
    {
        if (titleOf (display, children[i]) == name)
        {
            XWindowAttributes a;

            if (XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable)
                found = children[i];
        }

        if (found == 0 && depth < 1)
            found = findWindow (display, children[i], name, depth + 1);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

/** Owns the clipboard and hands out whatever garbage was last put there. */
class Clipboard
{
public:
    explicit Clipboard (Display* d)
        : display (d)
        , owner (XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0))
        , clipboard (XInternAtom (d, "CLIPBOARD", False))
        , utf8 (XInternAtom (d, "UTF8_STRING", False))
        , targets (XInternAtom (d, "TARGETS", False))
    {
    }

    void set (std::string text)
    {
        content = std::move (text);
        XSetSelectionOwner (display, clipboard, owner, CurrentTime);
        XSetSelectionOwner (display, XA_PRIMARY, owner, CurrentTime);
    }

    void pump()
    {
        while (XPending (display) > 0)
        {
            XEvent e;
            XNextEvent (display, &e);

            if (e.type != SelectionRequest)
                continue;

            const auto& request = e.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = request.display;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = request.property != None ? request.property : request.target;

            if (request.target == targets)
            {
                const Atom offered[] = { targets, utf8, XA_STRING };
                XChangeProperty (display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (offered), 3);
            }
            else if (request.target == utf8 || request.target == XA_STRING)
            {
                XChangeProperty (display, request.requestor, reply.property, request.target, 8,
                                 PropModeReplace, reinterpret_cast<const unsigned char*> (content.data()),
                                 (int) content.size());
            }
            else
            {
                reply.property = None;
            }

            XSendEvent (display, request.requestor, False, 0, reinterpret_cast<XEvent*> (&reply));
            XFlush (display);
        }
    }

private:
    Display* display;
    Window owner;
    Atom clipboard, utf8, targets;
    std::string content;
};

class Monkey
{
public:
    Monkey (Display* d, Window w, unsigned seed)
        : display (d)
        , window (w)
        , clipboard (d)
        , random (seed)
    {
    }

    /** One random action; returns its kind. */
    std::string act()
    {
        refreshGeometry();
        const int pick = uniform (0, 99);

        if (pick < 20)
            return move();
        if (pick < 45)
            return click (1, uniform (0, 9) == 0 ? 2 : 1);
        if (pick < 50)
            return click (3, 1);
        if (pick < 60)
            return drag();
        if (pick < 66)
            return wheel();
        if (pick < 76)
            return type();
        if (pick < 84)
            return specialKey();
        if (pick < 89)
            return chord();
        if (pick < 93)
            return paste();
        if (pick < 97)
            return resize();

        return "idle";
    }

    void pump() { clipboard.pump(); }

private:
    int uniform (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }

    void refreshGeometry()
    {
        XWindowAttributes a;
        Window child = 0;

        if (XGetWindowAttributes (display, window, &a) != 0)
        {
            XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
            width = a.width;
            height = a.height;
        }

        screenWidth = DisplayWidth (display, DefaultScreen (display));
        screenHeight = DisplayHeight (display, DefaultScreen (display));
    }

    /** Mostly inside the window (where menus and dialogs open too), sometimes anywhere. */
    void randomPoint (int& px, int& py)
    {
        if (uniform (0, 9) == 0 || width <= 1 || height <= 1)
        {
            px = uniform (0, screenWidth - 1);
            py = uniform (0, screenHeight - 1);
            return;
        }

        px = std::clamp (x + uniform (0, width - 1), 0, screenWidth - 1);
        py = std::clamp (y + uniform (0, height - 1), 0, screenHeight - 1);

        // Not on the title bar's minimise and close buttons: without a window manager a minimised
        // window never comes back, and a closed one ends the run early.
        if (px > x + width - 80 && py < y + 30)
            py = std::clamp (y + 30 + uniform (0, std::max (0, height - 31)), 0, screenHeight - 1);
    }

    void moveTo (int px, int py) { XTestFakeMotionEvent (display, DefaultScreen (display), px, py, 0); }

    void pause (int ms)
    {
        XFlush (display);
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    }

    std::string move()
    {
        int px, py;
        randomPoint (px, py);
        moveTo (px, py);
        return "move";
    }

    std::string click (unsigned button, int times)
    {
        int px, py;
        randomPoint (px, py);
        moveTo (px, py);

        for (int i = 0; i < times; ++i)
        {
            XTestFakeButtonEvent (display, button, True, 0);
            pause (uniform (5, 40));
            XTestFakeButtonEvent (display, button, False, 0);
        }

        return button == 1 ? (times == 2 ? "double-click" : "click") : "right-click";
    }

    std::string drag()
    {
        int px, py;
        randomPoint (px, py);
        moveTo (px, py);
        XTestFakeButtonEvent (display, 1, True, 0);

        for (int i = uniform (2, 12); --i >= 0;)
        {
            px += uniform (-80, 80);
            py += uniform (-80, 80);
            moveTo (std::clamp (px, 0, screenWidth - 1), std::clamp (py, 0, screenHeight - 1));
            pause (uniform (5, 25));
        }

        XTestFakeButtonEvent (display, 1, False, 0);
        return "drag";
    }

    std::string wheel()
    {
        move();
        const unsigned button = uniform (0, 1) == 0 ? 4 : 5;

        for (int i = uniform (1, 6); --i >= 0;)
        {
            XTestFakeButtonEvent (display, button, True, 0);
            XTestFakeButtonEvent (display, button, False, 0);
        }

        return "wheel";
    }

    void key (KeySym symbol, bool shift = false, bool control = false)
    {
        const auto code = XKeysymToKeycode (display, symbol);

        if (code == 0)
            return;

        const auto shiftCode = XKeysymToKeycode (display, XK_Shift_L);
        const auto controlCode = XKeysymToKeycode (display, XK_Control_L);

        if (shift)
            XTestFakeKeyEvent (display, shiftCode, True, 0);
        if (control)
            XTestFakeKeyEvent (display, controlCode, True, 0);

        XTestFakeKeyEvent (display, code, True, 0);
        XTestFakeKeyEvent (display, code, False, 0);

        if (control)
            XTestFakeKeyEvent (display, controlCode, False, 0);
        if (shift)
            XTestFakeKeyEvent (display, shiftCode, False, 0);
    }

    std::string type()
    {
        // No '/' or '~': typed into a file dialog they would leave the scratch folders.
        static const KeySym printable[] = { XK_a,     XK_e,     XK_k,    XK_q,     XK_z,      XK_0,
                                            XK_1,     XK_5,     XK_9,    XK_space, XK_period, XK_minus,
                                            XK_comma, XK_equal, XK_plus, XK_x,     XK_m,      XK_semicolon };

        for (int i = uniform (1, 10); --i >= 0;)
            key (printable[uniform (0, (int) std::size (printable) - 1)], uniform (0, 3) == 0);

        return "type";
    }

    std::string specialKey()
    {
        static const KeySym keys[] = { XK_Return, XK_Escape,  XK_Tab,       XK_BackSpace, XK_Delete,
                                       XK_Up,     XK_Down,    XK_Left,      XK_Right,     XK_Home,
                                       XK_End,    XK_Page_Up, XK_Page_Down, XK_F1,        XK_space };
        key (keys[uniform (0, (int) std::size (keys) - 1)], uniform (0, 4) == 0);
        return "key";
    }

    std::string chord()
    {
        static const KeySym keys[] = { XK_v, XK_c, XK_x, XK_a, XK_z, XK_y };
        key (keys[uniform (0, (int) std::size (keys) - 1)], uniform (0, 3) == 0, true);
        return "chord";
    }

    std::string paste()
    {
        std::string text;

        switch (uniform (0, 4))
        {
            case 0: // random bytes, invalid UTF-8 among them
                for (int i = uniform (1, 400); --i >= 0;)
                    text += (char) uniform (1, 255);
                break;
            case 1: // almost a settings document
                text = "<KestruneGloamdeep presetName=\"\xff\xfe\" Mix=\"1e309\" Mode=\"-3\" "
                       "uiWidth=\"99999999\"/>";
                text.resize ((size_t) uniform (1, (int) text.size()));
                break;
            case 2: // nested elements
                for (int i = uniform (1, 3000); --i >= 0;)
                    text += "<a>";
                break;
            case 3: // very long text
                text.assign ((size_t) uniform (1000, 300000), (char) uniform ('0', 'z'));
                break;
            default: // a number with its unit, as a value label takes it
                text = std::to_string (uniform (-100000, 100000)) + (uniform (0, 1) ? " Hz" : " ms");
                break;
        }

        clipboard.set (std::move (text));
        key (XK_v, false, true);
        return "paste";
    }

    std::string resize()
    {
        // Log-uniform from 1 to 8000 on each side, now and then back to an everyday size.
        const auto side = [this]
        {
            return (int) std::lround (
                std::exp (std::uniform_real_distribution<double> (0.0, std::log (8000.0)) (random)));
        };
        const bool everyday = uniform (0, 2) == 0;
        const int w = everyday ? uniform (400, 1200) : side();
        const int h = everyday ? uniform (250, 800) : side();
        XResizeWindow (display, window, (unsigned) w, (unsigned) h);

        if (uniform (0, 3) == 0)
            XMoveWindow (display, window, 0, 0);

        return "resize";
    }

    Display* display;
    Window window;
    Clipboard clipboard;
    std::mt19937 random;
    int x = 0, y = 0, width = 0, height = 0, screenWidth = 1, screenHeight = 1;
};

/** The window goes away with the application; requests for it must not end the monkey. */
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

bool hasSanitizerReport (const std::string& folder)
{
    bool found = false;

    if (auto* dir = opendir (folder.c_str()))
    {
        while (auto* entry = readdir (dir))
            found = found || std::strncmp (entry->d_name, "sanitizer.", 10) == 0;

        closedir (dir);
    }

    return found;
}

bool alive (pid_t pid, int& status) { return waitpid (pid, &status, WNOHANG) == 0; }

/** Asks the window to close, as a window manager's close button does. */
void askToClose (Display* display, Window window)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &e);
    XFlush (display);
}
} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr,
                      "usage: kestrune-monkey --app PATH --window NAME --seconds N --seed S --scratch DIR\n");
        return 2;
    }

    std::signal (SIGPIPE, SIG_IGN);
    XSetErrorHandler (ignoreXErrors);
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "kestrune-monkey: no X display\n");
        return 2;
    }

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        std::fprintf (stderr, "kestrune-monkey: the X server has no XTEST\n");
        return 2;
    }

    // JUCE looks these up only if they exist when it starts; without a window manager nobody made
    // them, and the close request below would go unheard.
    XInternAtom (display, "WM_PROTOCOLS", False);
    XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSync (display, False);

    pid_t app = 0;
    int status = 0;
    Window window = 0;

    // Starts the application and waits for its window; false when none appeared.
    const auto launch = [&]
    {
        app = startApp (options);
        window = 0;

        for (int tries = 0; tries < 600 && window == 0 && alive (app, status); ++tries)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            window = findWindow (display, DefaultRootWindow (display), options.window);
        }

        if (window == 0)
        {
            std::fprintf (stderr, "kestrune-monkey: no window \"%s\" appeared\n", options.window.c_str());
            kill (app, SIGKILL);
            waitpid (app, &status, 0);
            return false;
        }

        // Let the editor settle before the first action.
        std::this_thread::sleep_for (std::chrono::seconds (2));
        return true;
    };

    if (! launch())
        return 1;

    std::map<std::string, int> counts;
    std::deque<std::string> recent;
    int actions = 0, restarts = 0;
    bool died = false;
    std::mt19937 pace (options.seed + 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (options.seconds);
    auto monkey = std::make_unique<Monkey> (display, window, options.seed);

    while (std::chrono::steady_clock::now() < end)
    {
        const auto kind = monkey->act();
        ++actions;
        ++counts[kind];
        recent.push_back (std::to_string (actions) + " " + kind);

        if (recent.size() > 40)
            recent.pop_front();

        XFlush (display);
        monkey->pump();
        std::this_thread::sleep_for (std::chrono::milliseconds (
            kind == "idle" ? 300 : std::uniform_int_distribution<int> (5, 35) (pace)));

        if (alive (app, status))
            continue;

        // A click on the title bar's close button quits as a user's would: start again. Anything
        // else (a sanitizer report, a crash) ends the run.
        if (WIFEXITED (status) && WEXITSTATUS (status) == 0 && ! hasSanitizerReport (options.scratch))
        {
            ++restarts;
            recent.push_back ("the application quit; started again");

            if (! launch())
                return 1;

            monkey = std::make_unique<Monkey> (display, window, options.seed + (unsigned) restarts);
            continue;
        }

        died = true;
        break;
    }

    // Close menus and dialogs, then the window.
    bool quit = false;

    if (! died)
    {
        for (int attempt = 0; attempt < 6 && ! quit; ++attempt)
        {
            for (int i = 0; i < 4; ++i)
            {
                XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_Escape), True, 0);
                XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_Escape), False, 0);
            }

            XResizeWindow (display, window, 800, 500);

            // A close request first; an interrupt, which JUCE also takes as a request to quit, after.
            if (attempt < 3)
                askToClose (display, window);
            else
                kill (app, SIGINT);

            for (int wait = 0; wait < 50 && ! quit; ++wait)
            {
                monkey->pump();
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
                quit = ! alive (app, status);
            }
        }
    }

    std::printf ("kestrune-monkey: %s, seed %u, %d actions in %.0f s, %d restarts after a quit:",
                 options.window.c_str(), options.seed, actions, options.seconds, restarts);
    for (const auto& [kind, n] : counts)
        std::printf (" %s %d", kind.c_str(), n);
    std::printf ("\n");

    if (! died && ! quit)
    {
        kill (app, SIGKILL);
        waitpid (app, &status, 0);
        std::printf ("kestrune-monkey: the application did not quit when asked\n");
    }

    const bool clean = ! died && quit && WIFEXITED (status) && WEXITSTATUS (status) == 0;

    if (! clean)
    {
        if (died || quit)
            std::printf ("kestrune-monkey: the application ended with %s %d%s\n",
                         WIFSIGNALED (status) ? "signal" : "status",
                         WIFSIGNALED (status) ? WTERMSIG (status) : WEXITSTATUS (status),
                         died ? " during the run" : "");

        std::printf ("kestrune-monkey: the last actions:\n");
        for (const auto& line : recent)
            std::printf ("  %s\n", line.c_str());
    }

    XCloseDisplay (display);
    return clean ? 0 : 1;
}
