#include "WindowProfiles.h"

#include "ConfigControls.h"
#include "ConfigDiff.h"
#include "ProfileDocument.h"
#include "ProfileFile.h"
#include "RecordOverlay.h"
#include "RouterWords.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>
#include <QWidget>
#include <utility>

namespace {

using Tone = WindowProfiles::Tone;

// The one local file a drag carries, or nothing.
QString draggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return {};
    return urls.constFirst().toLocalFile();
}

// Why the bytes of a profile were refused, in the window's words.
QString problemText(const QString& path, const kt9::ProfileFileProblem& problem) {
    switch (problem.kind) {
    case kt9::ProfileFileProblem::CannotOpen:
        return problem.detail;
    case kt9::ProfileFileProblem::NotAFile:
        return QCoreApplication::translate("WindowProfiles", "%1 is not a file").arg(path);
    case kt9::ProfileFileProblem::TooLarge:
        if (problem.size >= 0)
            return QCoreApplication::translate("WindowProfiles",
                                               "%1 bytes: far too large for a profile")
                .arg(problem.size);
        return QCoreApplication::translate("WindowProfiles",
                                           "More than %1 KiB: far too large for a profile")
            .arg(kt9::kLargestProfile / 1024);
    case kt9::ProfileFileProblem::NoEnd:
        return QCoreApplication::translate("WindowProfiles", "No end within %1 ms: not a profile")
            .arg(kt9::kProfileReadTime.count());
    }
    return {};
}

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// What the controls hold once the profile is in them: a short profile leaves
// the options it does not carry as they are, shown or not.
kt9::ConfigRecord withProfile(const kt9::ConfigRecord& profile, kt9::ConfigRecord shown,
                              bool extendedShown) {
    shown = kt9::overlaid(shown, profile, kt9::fieldsOf(profile));
    shown.extended = extendedShown || profile.extended;
    return shown;
}

QStringList countedDifferences(const QString& lead, const QStringList& differences) {
    return QStringList{QStringLiteral("%1: %2 %3")
                           .arg(lead)
                           .arg(differences.size())
                           .arg(differences.size() == 1 ? QStringLiteral("difference")
                                                        : QStringLiteral("differences"))} +
           differences;
}

} // namespace

WindowProfiles::WindowProfiles(QWidget* window, QWidget* frame, const ConfigControls& controls,
                               Window hooks)
    : QObject(window), m_window(window), m_controls(controls), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("Profiles"));
    createActions(window, frame);
    // A file dropped anywhere on the window opens, also where a control
    // would take the drop as text.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->acceptDrops())
            child->installEventFilter(this);
}

void WindowProfiles::createActions(QWidget* window, QWidget* frame) {
    const auto action = [this, window](const char* name, const QString& text,
                                       const QKeySequence& shortcut, const QString& tip) {
        auto* created = new QAction(text, window);
        created->setObjectName(QLatin1String(name));
        created->setShortcut(shortcut);
        created->setShortcutContext(Qt::WindowShortcut);
        created->setStatusTip(tip);
        created->setToolTip(tip);
        created->setWhatsThis(tip);
        window->addAction(created);
        return created;
    };
    m_open = action("actOpenProfile", tr("&Open profile…"), QKeySequence(Qt::CTRL | Qt::Key_O),
                    tr("Put a profile's values into the controls; Save sends them to the router"));
    m_save = action("actSaveProfile", tr("&Save profile…"),
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                    tr("Write the values in the controls to a profile"));
    m_compare = action("actCompareProfile", tr("&Compare with profile…"),
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
                       tr("Count the options that differ between the controls and a profile"));
    connect(m_open, &QAction::triggered, this, [this] {
        chooseFile(false, tr("Open profile"),
                   [this](const QString& path) { return openProfile(path); });
    });
    connect(m_save, &QAction::triggered, this, [this] {
        chooseFile(true, tr("Save profile"),
                   [this](const QString& path) { return saveProfile(path); });
    });
    connect(m_compare, &QAction::triggered, this, [this] {
        chooseFile(false, tr("Compare with profile"),
                   [this](const QString& path) { return compareWithProfile(path); });
    });

    m_menu = new QMenu(tr("Profiles"), frame);
    m_menu->setObjectName(QStringLiteral("mnuProfiles"));
    m_menu->addActions({m_open, m_save, m_compare});
    frame->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(frame, &QWidget::customContextMenuRequested, m_menu,
            [this, frame](const QPoint& at) { m_menu->popup(frame->mapToGlobal(at)); });
    // Heard with the frame, since a screen reader user finds no context menu
    // by looking.
    frame->setAccessibleDescription(
        tr("Profiles: Ctrl+O opens one, Ctrl+Shift+S saves one, Ctrl+Shift+O compares with one"));
}

void WindowProfiles::chooseFile(bool forSaving, const QString& title,
                                const std::function<bool(const QString&)>& chosen) {
    auto* dialog =
        new QFileDialog(m_window, title, m_folder, tr("KT-9 profiles (*.kt9.json *.json)"));
    dialog->setObjectName(QStringLiteral("dlgProfileFile"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (forSaving) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QStringLiteral("kt9.json"));
        dialog->selectFile(QStringLiteral("router.kt9.json"));
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    // Queued: an error dialog opens once the file dialog has closed.
    connect(
        dialog, &QFileDialog::fileSelected, this,
        [this, chosen](const QString& path) {
            m_folder = QFileInfo(path).absolutePath();
            chosen(path);
        },
        Qt::QueuedConnection);
    // Window-modal and not waited for: the window's timer and the link go on.
    dialog->open();
}

bool WindowProfiles::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent is a QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (draggedFile(drag->mimeData()).isEmpty())
            break;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString path = draggedFile(drop->mimeData());
        if (path.isEmpty())
            break;
        drop->acceptProposedAction();
        // After the drop has returned: the file manager is not kept waiting
        // while an error dialog is up.
        QMetaObject::invokeMethod(
            this, [this, path] { openProfile(path); }, Qt::QueuedConnection);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

std::optional<kt9::ConfigRecord> WindowProfiles::readProfile(const QString& path) {
    const QString text = tr("Error opening profile %1").arg(fileNameOf(path));
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        m_hooks.showError(text, tr("%1 is not a file").arg(path));
        return std::nullopt;
    }
    const kt9::ProfileFileRead read = kt9::readProfileFile(path);
    if (const auto* problem = std::get_if<kt9::ProfileFileProblem>(&read)) {
        m_hooks.showError(text, problemText(path, *problem));
        return std::nullopt;
    }
    kt9::ProfileError error;
    const auto profile = kt9::parseProfile(std::get<QByteArray>(read), &error);
    if (!profile)
        m_hooks.showError(text, error.text());
    return profile;
}

bool WindowProfiles::openProfile(const QString& path) {
    const auto profile = readProfile(path);
    if (!profile)
        return false;
    if (m_hooks.configurationRead()) {
        m_waiting.reset();
        showProfile(*profile, path);
        return true;
    }
    // The configuration, when it comes, would overwrite the profile's values.
    m_waiting = profile;
    m_waitingPath = path;
    say(tr("Profile opened: it shows once the configuration is read"), Tone::Success,
        {QStringLiteral("Profile %1 opened: waiting for the router's configuration").arg(path)});
    return true;
}

void WindowProfiles::configurationArrived(const kt9::ConfigRecord& router) {
    m_router = router;
    if (!m_waiting)
        return;
    const kt9::ConfigRecord profile = *std::exchange(m_waiting, std::nullopt);
    showProfile(profile, std::exchange(m_waitingPath, {}));
}

void WindowProfiles::showProfile(const kt9::ConfigRecord& profile, const QString& path) {
    m_controls.show(withProfile(profile, m_controls.record(), m_controls.showsExtended()));
    if (!m_router) {
        say(tr("Profile loaded"), Tone::Success, {QStringLiteral("Profile %1 loaded").arg(path)});
        return;
    }
    // What Save would change: the controls as they now stand against the
    // options the router reports.
    const QStringList differences =
        kt9::differenceTexts(kt9::configDifferences(m_controls.record(), *m_router),
                             {QStringLiteral("profile"), QStringLiteral("router has")});
    const qsizetype count = differences.size();
    say(count == 0   ? tr("Profile loaded: no option differs from the router")
        : count == 1 ? tr("Profile loaded: 1 option differs from the router")
                     : tr("Profile loaded: %1 options differ from the router").arg(count),
        Tone::Success,
        countedDifferences(QStringLiteral("Profile %1 loaded, against the router").arg(path),
                           differences));
}

bool WindowProfiles::saveProfile(const QString& path) {
    // As Save: without a configuration read, the controls are not the router's.
    if (!m_hooks.configurationRead()) {
        say(tr("No configuration read yet: nothing saved"), Tone::Failure,
            {QStringLiteral("No configuration read yet: profile not saved")});
        return false;
    }
    kt9::ConfigRecord record = m_controls.record();
    // Hidden options were never the router's: a short record leaves them out.
    record.extended = m_controls.showsExtended();
    if (!kt9::speedOf(record.rateIndex)) {
        say(tr("Baud rate not in the list: nothing saved"), Tone::Failure,
            {QStringLiteral("Baud rate not in the list: profile not saved")});
        return false;
    }
    if (record.extended && record.stopBits > 1) {
        say(tr("No stop bits chosen: nothing saved"), Tone::Failure,
            {QStringLiteral("No stop bits chosen: profile not saved")});
        return false;
    }
    const QByteArray document = kt9::profileDocument(record);
    // Written whole or not at all: a profile cut short by a full disk would
    // be refused when opened, but a half-written old one is worse.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() ||
        !file.commit()) {
        m_hooks.showError(tr("Error saving profile %1").arg(fileNameOf(path)), file.errorString());
        return false;
    }
    say(tr("Profile saved"), Tone::Success, {QStringLiteral("Profile saved to %1").arg(path)});
    return true;
}

bool WindowProfiles::compareWithProfile(const QString& path) {
    std::optional<kt9::ConfigRecord> profile = readProfile(path);
    if (!profile)
        return false;
    // Only the options both hold are compared.
    profile->extended = profile->extended && m_controls.showsExtended();
    const QStringList differences =
        kt9::differenceTexts(kt9::configDifferences(m_controls.record(), *profile),
                             {QStringLiteral("window"), QStringLiteral("profile has")});
    const qsizetype count = differences.size();
    say(count == 0   ? tr("No option differs from the profile")
        : count == 1 ? tr("1 option differs from the profile")
                     : tr("%1 options differ from the profile").arg(count),
        Tone::Success,
        countedDifferences(QStringLiteral("Compared with profile %1").arg(path), differences));
    return true;
}

void WindowProfiles::say(const QString& text, Tone tone, const QStringList& debug) {
    m_hooks.appendDebugLines(debug);
    m_hooks.showMessage(text, tone);
}
