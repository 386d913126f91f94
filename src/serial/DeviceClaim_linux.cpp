#include "DeviceClaim.h"
#include "DeviceHolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QSerialPort>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt9 {

namespace {

constexpr char kModemManager[] = "ModemManager";

// getgrgid_r() needs room for the group's member list too.
constexpr std::size_t kGroupBufferSize = 16 * 1024;

// A descriptor closed when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    ~Descriptor() {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int descriptor) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = descriptor;
    }
    [[nodiscard]] int get() const { return m_descriptor; }

  private:
    int m_descriptor;
};

std::optional<QByteArray> canonicalPath(const QByteArray& device) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(device.constData(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return QByteArray(resolved.get());
}

// The group owning the file at `path`, or empty when it cannot be named.
QString deviceGroup(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        return {};
    }
    group entry{};
    group* found = nullptr;
    std::array<char, kGroupBufferSize> buffer{};
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    return QString::fromLocal8Bit(found->gr_name);
}

PortDiagnosis diagnoseErrno(int error, const QByteArray& path) {
    return diagnoseOpenError(error, deviceGroup(path));
}

PortDiagnosis holderFound(const std::optional<DeviceHolder>& holder, dev_t device) {
    if (!holder) {
        return inUse();
    }
    if (holder->leftBehind) {
        return lockLeftBehind(QFile::decodeName(holder->lockFile), holder->pid, holder->lockOwner);
    }
    if (!holder->lockFile.isEmpty()) {
        return lockedBy(QFile::decodeName(holder->lockFile), holder->pid, holder->program);
    }
    if (holder->program == QLatin1String(kModemManager)) {
        const UsbIds ids = usbIdsOf(device).value_or(UsbIds{});
        return inUseByModemManager(holder->pid, ids.vendorId, ids.productId, Certainty::Seen);
    }
    return holder->program.isEmpty() ? inUse() : inUse(holder->program, holder->pid);
}

// Who opened the device exclusively (TIOCEXCL), for a probe that got EBUSY.
PortDiagnosis exclusiveHolder(const QByteArray& canonical, dev_t device) {
    if (const auto holder = findDeviceHolder(canonical, device, -1)) {
        return holderFound(holder, device);
    }
    // A system daemon's open files cannot be read. ModemManager opens each
    // new USB adapter exclusively while it looks for a modem on it.
    const std::optional<UsbIds> ids = usbIdsOf(device);
    if (const std::optional<qint64> pid = runningProcess(QLatin1String(kModemManager));
        pid && ids) {
        return inUseByModemManager(*pid, ids->vendorId, ids->productId, Certainty::Likely);
    }
    return inUse();
}

} // namespace

struct DeviceClaim::State {
    PortDiagnosis problem;
    QByteArray canonical;
    dev_t device = 0;
    // Held until QSerialPort has its own descriptor.
    Descriptor probe;
    QString portName;
};

DeviceClaim::DeviceClaim(const QByteArray& device) : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    // stat() first: it gives the system's own error for the path as given,
    // where realpath() may report a component it gave up on instead.
    struct stat info {};
    if (device.isEmpty() || ::stat(device.constData(), &info) != 0) {
        state.problem = diagnoseErrno(device.isEmpty() ? ENOENT : errno, device);
        return;
    }
    // Before any open(): opening a FIFO would wait for a writer.
    if (!S_ISCHR(info.st_mode)) {
        state.problem = notSerial();
        return;
    }
    const std::optional<QByteArray> canonical = canonicalPath(device);
    if (!canonical) {
        state.problem = diagnoseErrno(errno, device);
        return;
    }
    state.canonical = *canonical;
    state.device = info.st_rdev;
}

DeviceClaim::~DeviceClaim() = default;

PortDiagnosis DeviceClaim::prepare() {
    State& state = *m_state;
    if (state.problem.problem != PortProblem::None) {
        return state.problem;
    }
    const QByteArray& canonical = state.canonical;
    state.probe.reset(::open(canonical.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (state.probe.get() < 0) {
        state.problem = errno == EBUSY ? exclusiveHolder(canonical, state.device)
                                       : diagnoseErrno(errno, canonical);
        return state.problem;
    }
    if (!::isatty(state.probe.get())) {
        state.problem = notSerial();
        return state.problem;
    }
    if (const auto holder = findDeviceHolder(canonical, state.device, state.probe.get())) {
        state.problem = holderFound(holder, state.device);
        return state.problem;
    }
    // QSerialPort names devices by QString. A canonical path that does not
    // survive the trip through Unicode is reached through the descriptor
    // this process already holds on it.
    state.portName = QFile::decodeName(canonical);
    if (QFile::encodeName(state.portName) != canonical) {
        state.portName = QStringLiteral("/proc/%1/fd/%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(state.probe.get());
    }
    return {};
}

PortDiagnosis DeviceClaim::problem() const {
    return m_state->problem;
}

QString DeviceClaim::portName() const {
    return m_state->portName;
}

QByteArray DeviceClaim::deviceKey() const {
    return QByteArray::number(quint64(m_state->device));
}

PortDiagnosis DeviceClaim::diagnoseRefusal(QSerialPort& port) const {
    const QSerialPort::SerialPortError error = port.error();
    const QString text = port.errorString().toLower();
    port.clearError();
    // The device itself opened when it was examined, so a refusal here is
    // Qt's lock file, taken by an instance that started in between.
    if (error == QSerialPort::PermissionError) {
        return holderFound(
            findDeviceHolder(m_state->canonical, m_state->device, m_state->probe.get()),
            m_state->device);
    }
    return {PortProblem::Other, text};
}

PortDiagnosis DeviceClaim::takeExclusive(QSerialPort& port) const {
    // The lock file is advisory and TIOCEXCL does not stop root: a lock on
    // the open file settles a race between two instances for good.
    if (::flock(port.handle(), LOCK_EX | LOCK_NB) != 0) {
        return inUse();
    }
    return {};
}

} // namespace kt9
