// The app in a real window: an X server without a screen (Xvfb), the app opened with the window
// path (SDL's window and its GL ES context), a resident logged in by X mouse clicks and key
// presses (XTest: the events reach the app through the X server, as a person's would), and the
// X display's picture of the dwelling overview compared with the app's own picture of it.
//
// Only the window path's own inputs come from outside; the app's script (window-login.script)
// says where the widgets are and saves its picture. Skipped when Xvfb cannot run here.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DevServer.h"
#include "devserver/DevServerSeed.h"
#include "loaders/ImageConverter.h"
#include "platform/Storage.h"
#include "platform/image/ImageEncoding.h"

// Xlib last: its macros (None, Bool, Status) would clash with the names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef None
#undef Bool
#undef Status

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::string ReadText(const fs::path& file) {
    auto text = Platform::Storage::ReadFile(file.string());
    return text ? *text : std::string();
}

void Stop(pid_t& pid, int signal = SIGTERM) {
    if (pid <= 0) return;
    ::kill(pid, signal);
    // Bounded: a child that ignores the polite signal gets the hard one after two seconds.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// An Xvfb of its own, on the first free display number it picks itself (-displayfd).
class Xvfb {
public:
    ~Xvfb() {
        if (display_) XCloseDisplay(display_);
        Stop(pid_);
    }
    // Empty when the server runs and a client is connected, else why not.
    std::string Start(const fs::path& log) {
        auto program = FindProgram("Xvfb");
        if (!program) return "Xvfb is not installed (Debian package xvfb)";
        int fds[2];
        if (::pipe(fds) != 0) return "no pipe for Xvfb's display number";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            ::execl(program->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
                    "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        const auto end = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < end && number.find('\n') == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[32];
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            Stop(pid_);
            return "Xvfb did not start: " + ReadText(log);
        }
        name_ = ":" + number.substr(0, number.find('\n'));
        display_ = XOpenDisplay(name_.c_str());
        if (!display_) return "no connection to Xvfb on " + name_;
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
            return "Xvfb on " + name_ + " has no XTEST extension";
        return {};
    }
    Display* Dpy() const { return display_; }
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    Display* display_ = nullptr;
    std::string name_;
};

// The app as a child process with its output collected line by line.
class AppProcess {
public:
    ~AppProcess() {
        Stop(pid_);
        if (reader_.joinable()) reader_.join();
    }
    void Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& cwd) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] {
            char buf[4096];
            std::string partial;
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                output_.append(buf, static_cast<size_t>(n));
                changed_.notify_all();
            }
            ::close(fd);
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        });
    }
    // The first line containing `needle` (after the offset of the last line found), or none
    // when the app ended or the time ran out first.
    std::optional<std::string> WaitForLine(const std::string& needle, std::chrono::seconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto end = Clock::now() + timeout;
        while (true) {
            size_t at = output_.find(needle, searchFrom_);
            if (at != std::string::npos) {
                size_t begin = output_.rfind('\n', at);
                begin = begin == std::string::npos ? 0 : begin + 1;
                size_t stop = output_.find('\n', at);
                if (stop != std::string::npos) {
                    searchFrom_ = stop;
                    return output_.substr(begin, stop - begin);
                }
            }
            if (ended_ || changed_.wait_until(lock, end) == std::cv_status::timeout) {
                if (Clock::now() >= end || ended_) return std::nullopt;
            }
        }
    }
    // The exit code, waiting at most `timeout`; -1 when it had to be stopped.
    int Wait(std::chrono::seconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                if (reader_.joinable()) reader_.join();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop(pid_, SIGKILL);
        return -1;
    }
    std::string Output() {
        std::lock_guard<std::mutex> lock(mutex_);
        return output_;
    }

private:
    pid_t pid_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    size_t searchFrom_ = 0;
    bool ended_ = false;
};

// "[locate] WHAT X Y W H": the widget's centre in the app's drawable, from the top-left.
struct Located {
    int x = 0, y = 0;
};
std::optional<Located> ParseLocated(const std::optional<std::string>& line) {
    if (!line) return std::nullopt;
    std::istringstream in(line->substr(line->rfind(']') + 1));
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.size() < 4) return std::nullopt;
    Located l;
    l.x = std::stoi(words[words.size() - 4]);
    l.y = std::stoi(words[words.size() - 3]);
    return l;
}

// The top-level window titled Tralvo that is on screen.
Window FindAppWindow(Display* dpy) {
    Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a;
        if (XFetchName(dpy, children[i], &name) && name) {
            if (std::strcmp(name, "Tralvo") == 0 && XGetWindowAttributes(dpy, children[i], &a) &&
                a.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// A person's hand on the X server: pointer moves, clicks, key presses.
class XHand {
public:
    XHand(Display* dpy, Window window) : dpy_(dpy), window_(window) {}
    // Clicks at a point of the window (its own pixels, from its top-left corner).
    void Click(int x, int y) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(dpy_, window_, DefaultRootWindow(dpy_), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rootX, rootY, 0);
        Pause();
        XTestFakeButtonEvent(dpy_, 1, True, 0);
        Pause();
        XTestFakeButtonEvent(dpy_, 1, False, 0);
        Pause();
    }
    void Key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        ASSERT_NE(code, 0) << "no key for keysym " << sym;
        XTestFakeKeyEvent(dpy_, code, True, 0);
        Pause();
        XTestFakeKeyEvent(dpy_, code, False, 0);
        Pause();
    }
    // Letters in lower case, digits and spaces: what the login form needs.
    void Type(const std::string& text) {
        for (char c : text) {
            const char name[2] = {c, 0};
            Key(c == ' ' ? XK_space : XStringToKeysym(name));
        }
    }

private:
    // The app reads its events once a frame; a short pause keeps press and release apart.
    void Pause() {
        XFlush(dpy_);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    Display* dpy_;
    Window window_;
};

struct Rgb {
    int r, g, b;
};

// The window's pixels as the X server shows them, row 0 at the top.
std::vector<Rgb> GrabWindow(Display* dpy, Window window, int& width, int& height) {
    XWindowAttributes a;
    XGetWindowAttributes(dpy, window, &a);
    width = a.width;
    height = a.height;
    std::vector<Rgb> out;
    XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                              ZPixmap);
    if (!image) return out;
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        const unsigned long max = mask >> shift;
        return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
    };
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out.push_back({channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)});
        }
    XDestroyImage(image);
    return out;
}

void SavePng(const fs::path& file, const std::vector<Rgb>& pixels, int width, int height) {
    std::vector<uint8_t> rgb;
    for (const Rgb& p : pixels) {
        rgb.push_back(static_cast<uint8_t>(p.r));
        rgb.push_back(static_cast<uint8_t>(p.g));
        rgb.push_back(static_cast<uint8_t>(p.b));
    }
    auto png = Platform::ImageEncoding::EncodePng(width, height, 3, rgb.data());
    Platform::Storage::WriteFileAtomically(file.string(), std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tralvo-window-" + std::to_string(::getpid()) + "-" +
                std::to_string(Clock::now().time_since_epoch().count()));
        fs::create_directories(dir_ / "data");
        const std::string why = xvfb_.Start(dir_ / "xvfb.log");
        if (!why.empty()) GTEST_SKIP() << "The window test needs an X server and cannot run one here: " << why;
        const std::string seeded = DevserverTest::TemplateDatabase();
        ASSERT_FALSE(seeded.empty());
        fs::copy_file(seeded, dir_ / "devserver.sqlite");
        auto options = DevserverTest::TestOptions();
        options.dbPath = (dir_ / "devserver.sqlite").string();
        std::string error;
        ASSERT_TRUE(server_.Start(options, &error)) << error;
    }
    void TearDown() override {
        server_.Stop();
        if (!HasFailure() && !std::getenv("TRALVO_KEEP_WINDOW_PICTURES")) {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }

    fs::path dir_;
    Xvfb xvfb_;
    Devserver::DevServer server_;
};

TEST_F(WindowTest, ResidentLogsInWithMouseAndKeyboardAndTheDisplayShowsTheAppsFrame) {
    AppProcess app;
    // The app's own bound: it ends after 90 s of its time whatever happens.
    app.Start({std::string(TRALVO_BINARY_DIR) + "/src/app/tralvo", "--size", "960x640", "--seconds", "90",
               "--data-dir", (dir_ / "data").string(), "--endpoint",
               "http://127.0.0.1:" + std::to_string(server_.Port()), "--script", TRALVO_WINDOW_SCRIPT},
              {"DISPLAY=" + xvfb_.Name(), "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"}, dir_);
    auto ready = app.WaitForLine("window-ready-for-login", std::chrono::seconds(60));
    ASSERT_TRUE(ready) << app.Output();
    EXPECT_NE(app.Output().find("Rendering with window"), std::string::npos) << "the window path, not headless";

    Display* dpy = xvfb_.Dpy();
    const Window window = FindAppWindow(dpy);
    ASSERT_NE(window, 0u) << "no window titled Tralvo on " << xvfb_.Name();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(dpy, window, &attributes));
    EXPECT_EQ(attributes.width, 960);
    EXPECT_EQ(attributes.height, 640);

    // The mouse into the zip code field, then the keyboard: Tab from field to field, Enter sends.
    auto postcode = ParseLocated(app.WaitForLine("[locate] Postcode", std::chrono::seconds(30)));
    ASSERT_TRUE(postcode) << app.Output();
    XHand hand(dpy, window);
    hand.Click(postcode->x, postcode->y);
    hand.Type("1011 ab");
    hand.Key(XK_Tab);
    hand.Type("12");
    hand.Key(XK_Tab);  // the addition stays empty
    hand.Key(XK_Tab);
    hand.Type("2468");
    hand.Key(XK_Return);

    // The privacy statement of a first login, accepted with the mouse.
    auto accept = ParseLocated(app.WaitForLine("[locate] \"Akkoord\"", std::chrono::seconds(60)));
    ASSERT_TRUE(accept) << "the typed login did not reach the privacy statement:\n" << app.Output();
    hand.Click(accept->x, accept->y);

    ASSERT_TRUE(app.WaitForLine("window-frame-saved", std::chrono::seconds(60)))
        << "the click did not reach the dwelling overview:\n" << app.Output();
    int width = 0, height = 0;
    const std::vector<Rgb> shown = GrabWindow(dpy, window, width, height);
    ASSERT_EQ(shown.size(), static_cast<size_t>(width) * static_cast<size_t>(height));

    EXPECT_EQ(app.Wait(std::chrono::seconds(30)), 0) << app.Output();
    // The script saves into the app's working directory.
    const fs::path own = dir_ / "window-app-frame.png";
    auto bytes = Platform::Storage::ReadFile(own.string());
    ASSERT_TRUE(bytes) << "the app saved no picture of its frame";
    auto picture = ImageConverter::ParseTexture(
        "own", std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->GetWidth(), width);
    ASSERT_EQ(picture->GetHeight(), height);

    // The same frame twice through a software renderer: nearly every pixel equal, a few may
    // differ a little (a blinking caret, rounding in the X server's visual).
    long far = 0;
    double total = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb& s = shown[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            const auto o = picture->GetPixel(x, height - 1 - y);  // textures keep row 0 at the bottom
            const int d = std::max({std::abs(s.r - o.r), std::abs(s.g - o.g), std::abs(s.b - o.b)});
            total += d;
            if (d > 32) ++far;
        }
    const double pixels = static_cast<double>(width) * height;
    std::printf("X display vs the app's picture: %ld of %.0f pixels differ by more than 32, mean difference %.3f\n",
                far, pixels, total / pixels);
    SavePng(dir_ / "x-display.png", shown, width, height);
    if (far > pixels * 0.005 || total / pixels > 2.0) {
        ADD_FAILURE() << "the X display differs from the app's picture: " << far << " of " << pixels
                      << " pixels far apart, mean difference " << total / pixels << "; pictures in " << dir_;
    }
    // Not a blank window: the overview's light background, cards and dark text are all there.
    int dark = 0, light = 0;
    for (const Rgb& p : shown) {
        if (p.r + p.g + p.b < 200) ++dark;
        if (p.r + p.g + p.b > 600) ++light;
    }
    EXPECT_GT(dark, 200) << "no text on the X display";
    EXPECT_GT(light, static_cast<int>(pixels * 0.2)) << "no light screen on the X display";
}

}  // namespace
