#include "DeviceClaim.h"
#include "StuckCommWait_windows.h"

#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>
#include <optional>
#include <windows.h>

namespace kt9 {

namespace {

// How Windows names a COM port as a file: COM10 and above are reachable
// only under the device namespace, and the others are reachable there too.
constexpr char kDeviceNamespace[] = "\\\\.\\";

QString systemLocation(const QString& portName) {
    return portName.startsWith(QLatin1String(kDeviceNamespace))
               ? portName
               : QLatin1String(kDeviceNamespace) + portName;
}

// The name QSerialPort needs for a COM port however it is written ("com12",
// "Com12", "\\.\com12"): Qt adds the device namespace only to names that
// start with "COM" in upper case, and would open any other spelling as a
// file. Names of other devices stay as they are.
QString comPortName(const QString& name) {
    static const QRegularExpression comPort(QStringLiteral(R"(^(?:\\\\\.\\)?com([1-9][0-9]*)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comPort.match(name);
    return match.hasMatch() ? QStringLiteral("COM") + match.captured(1) : name;
}

QString systemText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString message = length > 0 ? QString::fromWCharArray(text, length) : QString();
    ::LocalFree(text);
    return message;
}

} // namespace

struct DeviceClaim::State {
    PortDiagnosis problem;
    QString portName;
    // From just before QSerialPort opens the port until it has returned.
    std::optional<StuckCommWait> opening;
};

// Nothing to examine ahead: opening the port is the only way to ask, and
// only one program may have it open, so the port itself is opened first.
DeviceClaim::DeviceClaim(const QByteArray& device) : m_state(std::make_unique<State>()) {
    m_state->portName = comPortName(QFile::decodeName(device));
    if (m_state->portName.isEmpty()) {
        m_state->problem = {PortProblem::Missing, QStringLiteral("no such device")};
    }
}

DeviceClaim::~DeviceClaim() = default;

PortDiagnosis DeviceClaim::prepare() {
    if (m_state->problem.problem == PortProblem::None) {
        m_state->opening.emplace();
    }
    return m_state->problem;
}

PortDiagnosis DeviceClaim::problem() const {
    return m_state->problem;
}

QString DeviceClaim::portName() const {
    return m_state->portName;
}

QByteArray DeviceClaim::deviceKey() const {
    QString name = m_state->portName.toUpper();
    if (name.startsWith(QLatin1String(kDeviceNamespace))) {
        name.remove(0, qsizetype(sizeof kDeviceNamespace) - 1);
    }
    return name.toUtf8();
}

// QSerialPort keeps only its own summary of the error; opening the port
// once more, as it did, gives the system's code back.
PortDiagnosis DeviceClaim::diagnoseRefusal(QSerialPort& port) const {
    m_state->opening.reset();
    const QString qtText = port.errorString().toLower();
    port.clearError();
    const std::wstring path = systemLocation(m_state->portName).toStdWString();
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return diagnoseWindowsError(error, systemText(error));
    }
    // It opens now: whatever stopped Qt is gone; report Qt's own words.
    ::CloseHandle(handle);
    return {PortProblem::Other, qtText};
}

// A COM port handle is exclusive already: the open itself was the claim.
PortDiagnosis DeviceClaim::takeExclusive(QSerialPort&) const {
    m_state->opening.reset();
    return {};
}

} // namespace kt9
