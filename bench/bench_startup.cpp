// Start-up of kt9config against two bare Qt windows, as the X server sees it.
//
// Starts its own Xvfb (no window manager), then, round after round, starts a
// bare Qt window, the same bare window linked with Qt Serial Port listing the
// ports, and kt9config, in turn, each from a fork and exec. Each is timed to
// the X server's MapNotify for its top-level window and to the first drawing
// in that window (a DAMAGE notification): the window mapped, then painted.
// At the map the child is held stopped while its CPU time (all threads, from
// the scheduler's nanosecond counts) and its peak resident memory are read;
// at the first paint it is stopped again, read and killed. Each round's
// figures are divided by the bare window's from the same round, so a busy
// machine slows both sides of a ratio alike.
//
// Run: bench_startup [--rounds N] [--kt9config PATH] [--bare PATH] [--bare-serial PATH]
// The programs default to the ones built beside this benchmark. kt9config
// starts with no profile and no KT9_EXTRA_PORTS: it lists the ports and
// opens none.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

constexpr int kDefaultRounds = 11;
constexpr int kMapTimeoutMs = 30000;
constexpr int kServerTimeoutMs = 10000;

double monotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Program {
    std::string label;
    std::string path;
};

// One start, at the map and at the first paint. The wall times leave out
// the moment the child is held at its map to be read.
struct Sample {
    double mapWallMs = 0;
    double mapCpuMs = 0;
    double mapPeakRssMiB = 0;
    double paintWallMs = 0;
    double paintCpuMs = 0;
};

// The Xvfb this benchmark runs its windows on, ended with the benchmark.
class VirtualDisplay {
  public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // The display name (":N"), or nothing when Xvfb did not come up.
    std::optional<std::string> start() {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return std::nullopt;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Ends with the benchmark, however the benchmark ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(pipeFds[1], 3); // dup2 clears close-on-exec on the copy
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                     "1280x1024x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        std::string number;
        pollfd readable{pipeFds[0], POLLIN, 0};
        char byte = 0;
        while (::poll(&readable, 1, kServerTimeoutMs) == 1 && ::read(pipeFds[0], &byte, 1) == 1 &&
               byte != '\n')
            number += byte;
        ::close(pipeFds[0]);
        if (number.empty())
            return std::nullopt;
        return ":" + number;
    }

  private:
    pid_t m_pid = -1;
};

// Peak resident memory of a process, from /proc/PID/status, in MiB.
double peakRssMiB(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kib = std::strtod(line + 6, nullptr);
            break;
        }
    }
    std::fclose(file);
    return kib / 1024;
}

// The children's environment: the benchmark's own, pointed at the virtual
// display, with nothing that would make kt9config list or open extra devices.
std::vector<std::string> childEnvironment(const std::string& display) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
            name == "KT9_EXTRA_PORTS")
            continue;
        result.emplace_back(text);
    }
    result.push_back("DISPLAY=" + display);
    result.emplace_back("QT_QPA_PLATFORM=xcb");
    return result;
}

// CPU time of a stopped process so far, all its threads, from the
// scheduler's own nanosecond count in /proc/PID/task/TID/schedstat.
double cpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (folder == nullptr)
        return 0;
    double ns = 0;
    while (const dirent* task = ::readdir(folder)) {
        if (task->d_name[0] == '.')
            continue;
        const std::string path = tasks + "/" + task->d_name + "/schedstat";
        if (FILE* file = std::fopen(path.c_str(), "r")) {
            unsigned long long runtime = 0;
            if (std::fscanf(file, "%llu", &runtime) == 1)
                ns += double(runtime);
            std::fclose(file);
        }
    }
    ::closedir(folder);
    return ns / 1e6;
}

// Stops the child and waits until it has stopped, so that its counts hold still.
void holdStill(pid_t pid) {
    ::kill(pid, SIGSTOP);
    siginfo_t info{};
    ::waitid(P_PID, id_t(pid), &info, WSTOPPED);
}

class Judge {
  public:
    Judge(xcb_connection_t* connection, std::vector<std::string> environment)
        : m_connection(connection), m_environment(std::move(environment)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_damage_query_version_reply(
            connection, xcb_damage_query_version(connection, 1, 1), nullptr));
        m_damageNotify =
            xcb_get_extension_data(connection, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
        xcb_flush(connection);
    }

    // One start of the program to its first paint, or nothing when it failed.
    std::optional<Sample> time(const Program& program) {
        drainEvents();
        m_mapped = XCB_NONE;
        m_painted = false;
        std::vector<char*> env;
        for (std::string& entry : m_environment)
            env.push_back(entry.data());
        env.push_back(nullptr);
        std::string path = program.path;
        std::array<char*, 2> argv{path.data(), nullptr};

        const double started = monotonicMs();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
            ::execve(path.c_str(), argv.data(), env.data());
            ::_exit(127);
        }
        if (pid < 0)
            return std::nullopt;

        Sample sample;
        bool shown = waitFor(pid, [this] { return m_mapped != XCB_NONE; });
        if (shown) {
            sample.mapWallMs = monotonicMs() - started;
            const double held = monotonicMs();
            holdStill(pid);
            sample.mapCpuMs = cpuMs(pid);
            sample.mapPeakRssMiB = peakRssMiB(pid);
            const double heldFor = monotonicMs() - held;
            ::kill(pid, SIGCONT);
            shown = waitFor(pid, [this] { return m_painted; });
            sample.paintWallMs = monotonicMs() - started - heldFor;
            holdStill(pid);
            sample.paintCpuMs = cpuMs(pid);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        if (!shown)
            return std::nullopt;
        return sample;
    }

  private:
    // Handles events until `done` holds; false when the child ended, the
    // connection broke or the time ran out first.
    template <class Done> bool waitFor(pid_t pid, Done done) {
        const double deadline = monotonicMs() + kMapTimeoutMs;
        pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (monotonicMs() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                handle(event);
                std::free(event);
            }
            if (done())
                return true;
            if (xcb_connection_has_error(m_connection))
                return false;
            siginfo_t info{};
            if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
                return false;
            ::poll(&readable, 1, 20);
        }
        return false;
    }

    // Every new top-level window is watched for drawing from its creation,
    // before its program can draw in it; the first top-level window mapped
    // (not a pop-up) is the one timed.
    void handle(const xcb_generic_event_t* event) {
        const int type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            xcb_damage_create(m_connection, xcb_generate_id(m_connection), created->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(m_connection);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (!map->override_redirect && m_mapped == XCB_NONE)
                m_mapped = map->window;
        } else if (type == m_damageNotify) {
            const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            if (m_mapped != XCB_NONE && damage->drawable == m_mapped)
                m_painted = true;
        }
    }

    // Events left by the previous child's windows going away.
    void drainEvents() {
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    xcb_connection_t* m_connection;
    std::vector<std::string> m_environment;
    int m_damageNotify = 0;
    xcb_window_t m_mapped = XCB_NONE;
    bool m_painted = false;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string summary(const std::vector<double>& values, const char* format) {
    char text[96];
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::snprintf(text, sizeof text, format, median(values), *low, *high);
    return text;
}

int usage() {
    std::fprintf(stderr, "usage: bench_startup [--rounds N] [--kt9config PATH] [--bare PATH] "
                         "[--bare-serial PATH]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    int rounds = kDefaultRounds;
    std::vector<Program> programs{{"bare window", BARE_WINDOW_PATH},
                                  {"bare + Qt Serial Port", BARE_SERIAL_WINDOW_PATH},
                                  {"kt9config", KT9CONFIG_PATH}};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        if (arg == "--rounds")
            rounds = std::max(1, std::atoi(value));
        else if (arg == "--bare")
            programs[0].path = value;
        else if (arg == "--bare-serial")
            programs[1].path = value;
        else if (arg == "--kt9config")
            programs[2].path = value;
        else
            return usage();
    }

    VirtualDisplay xvfb;
    const std::optional<std::string> display = xvfb.start();
    if (!display) {
        std::fprintf(stderr, "bench_startup: Xvfb did not start (is it installed?)\n");
        return 1;
    }
    xcb_connection_t* connection = xcb_connect(display->c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_startup: cannot connect to %s\n", display->c_str());
        return 1;
    }
    Judge judge(connection, childEnvironment(*display));

    // One start of each first, unrecorded: the first pays for a cold cache.
    for (const Program& program : programs)
        (void)judge.time(program);

    const size_t count = programs.size();
    std::vector<std::vector<Sample>> samples(count);
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with a different program, so none always goes first.
        for (size_t step = 0; step < count; ++step) {
            const size_t which = (size_t(round) + step) % count;
            const std::optional<Sample> sample = judge.time(programs[which]);
            if (!sample) {
                std::fprintf(stderr, "bench_startup: %s (%s) did not map a window\n",
                             programs[which].label.c_str(), programs[which].path.c_str());
                return 1;
            }
            samples[which].push_back(*sample);
        }
    }
    xcb_disconnect(connection);

    std::printf("%d interleaved rounds under Xvfb, no window manager; median (range)\n", rounds);
    struct Column {
        const char* heading;
        double Sample::*field;
    };
    const std::array<Column, 2> stages{Column{"exec to map", &Sample::mapWallMs},
                                       Column{"exec to first paint", &Sample::paintWallMs}};
    const std::array<double Sample::*, 2> cpuFields{&Sample::mapCpuMs, &Sample::paintCpuMs};
    for (size_t stage = 0; stage < stages.size(); ++stage) {
        const double Sample::*wallField = stages[stage].field;
        const double Sample::*cpuField = cpuFields[stage];
        std::printf("\n%s\n\n", stages[stage].heading);
        std::printf("| program | wall ms | CPU ms |%s wall ÷ bare | CPU ÷ bare |\n"
                    "|---|---|---|%s---|---|\n",
                    stage == 0 ? " peak RSS MiB |" : "", stage == 0 ? "---|" : "");
        for (size_t which = 0; which < count; ++which) {
            std::vector<double> wall, cpu, rss, wallRatio, cpuRatio;
            for (int round = 0; round < rounds; ++round) {
                const Sample& own = samples[which][size_t(round)];
                const Sample& bare = samples[0][size_t(round)];
                wall.push_back(own.*wallField);
                cpu.push_back(own.*cpuField);
                rss.push_back(own.mapPeakRssMiB);
                wallRatio.push_back(own.*wallField / bare.*wallField);
                cpuRatio.push_back(own.*cpuField / bare.*cpuField);
            }
            std::printf("| %s | %s | %s |%s %s | %s |\n", programs[which].label.c_str(),
                        summary(wall, "%.1f (%.1f–%.1f)").c_str(),
                        summary(cpu, "%.1f (%.1f–%.1f)").c_str(),
                        stage == 0 ? (" " + summary(rss, "%.1f (%.1f–%.1f)") + " |").c_str() : "",
                        summary(wallRatio, "%.2f (%.2f–%.2f)").c_str(),
                        summary(cpuRatio, "%.2f (%.2f–%.2f)").c_str());
        }
    }
    std::printf("\ngoal: kt9config at most 1.2× the bare window, wall and CPU (1.1× where it can "
                "be had)\n");
    return 0;
}
