/*
 * Moves option values between the window's controls and profile files, and holds values back while
 * there is no configuration to lay them over. The actions and a dropped file end in openProfile,
 * saveProfile or compareWithProfile, which report through the hooks the window passed in. A
 * profile opened too early waits in m_waiting, and edits held through a lost device wait in
 * m_kept; configurationArrived lays both over the controls. The window must have put the new
 * configuration into the controls before it makes that call, since the values are merged with what
 * the controls then hold.
 */
#include "WindowProfiles.h"

#include "ConfigControls.h"
#include "ConfigDiff.h"
#include "EventWording.h"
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
#include <algorithm>
#include <utility>

namespace {

using Tone = WindowProfiles::Tone;

// The one local file a drag carries, or nothing.
QString draggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    // Two files dragged together, or one remote address, give an empty string, which eventFilter
    // takes as a drag to leave to the widget.
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return {};
    return urls.constFirst().toLocalFile();
}

// A sentence of the profiles' own.
constexpr Sentence mine(const char* source) {
    // The context has to equal the one in the QT_TRANSLATE_NOOP around the source text, or the
    // lookup misses the translation.
    return {"WindowProfiles", source};
}

// Why the bytes of a profile were refused, in the window's words.
QString problemText(const QString& path, const kt9::ProfileFileProblem& problem) {
    switch (problem.kind) {
    case kt9::ProfileFileProblem::CannotOpen:
        return problem.detail;
    case kt9::ProfileFileProblem::NotAFile:
        return QCoreApplication::translate("WindowProfiles", "%1 is not a file").arg(path);
    case kt9::ProfileFileProblem::TooLarge:
        // A negative size means that no byte count is known, so the limit is named instead.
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
    // With no default label above, a compiler that checks enum switches can point out a kind added
    // later; such a kind would end here with an empty reason.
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
    // Either side is enough: a short profile over controls that show the extended options keeps
    // them shown, and an extended profile brings them into view. The flag stays false when neither
    // has them.
    shown.extended = extendedShown || profile.extended;
    return shown;
}

} // namespace

// The controls are held by reference and must outlive this object, while the hooks are moved in.
// The window is the QObject parent and so deletes this object with itself.
WindowProfiles::WindowProfiles(QWidget* window, QWidget* frame, const ConfigControls& controls,
                               Window hooks)
    : QObject(window), m_window(window), m_controls(controls), m_hooks(std::move(hooks)),
      m_frame(frame) {
    setObjectName(QStringLiteral("Profiles"));
    createActions(window, frame);
    // A file dropped anywhere on the window opens, also where a control
    // would take the drop as text.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    // The children are looked up once, here, so the controls must exist and already accept drops
    // when this object is made.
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
        // The shortcut works through the window the action is added to. The context menu cannot do
        // that job, as it does not exist until it is first asked for.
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

    // Under this policy the frame emits a signal instead of handling the menu itself. The signal's
    // point is relative to the frame and popup wants a screen position, hence the mapping.
    frame->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(frame, &QWidget::customContextMenuRequested, this,
            [this, frame](const QPoint& at) { contextMenu()->popup(frame->mapToGlobal(at)); });
    // Heard with the frame, since a screen reader user finds no context menu
    // by looking.
    frame->setAccessibleDescription(
        tr("Profiles: Ctrl+O opens one, Ctrl+Shift+S saves one, Ctrl+Shift+O compares with one"));
}

QMenu* WindowProfiles::contextMenu() {
    if (!m_menu) {
        m_menu = new QMenu(tr("Profiles"), m_frame);
        m_menu->setObjectName(QStringLiteral("mnuProfiles"));
        // These are the same action objects the window holds, so disabling one turns off its menu
        // entry and its shortcut together.
        m_menu->addActions({m_open, m_save, m_compare});
    }
    return m_menu;
}

// Returns before a file is picked. If the dialog is cancelled, fileSelected is not emitted, so
// chosen does not run and m_folder stays as it was.
void WindowProfiles::chooseFile(bool forSaving, const QString& title,
                                const std::function<bool(const QString&)>& chosen) {
    auto* dialog =
        new QFileDialog(m_window, title, m_folder, tr("KT-9 profiles (*.kt9.json *.json)"));
    dialog->setObjectName(QStringLiteral("dlgProfileFile"));
    // Nothing here holds on to the dialog after open(), so it has to delete itself. The queued
    // connection carries its own copy of the path and does not need the dialog any more.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (forSaving) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // Completes a name typed without a suffix: home becomes home.kt9.json.
        dialog->setDefaultSuffix(QStringLiteral("kt9.json"));
        dialog->selectFile(QStringLiteral("router.kt9.json"));
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    // Queued: an error dialog opens once the file dialog has closed.
    connect(
        dialog, &QFileDialog::fileSelected, this,
        [this, chosen](const QString& path) {
            // Remembered before the file is tried, so the next dialog starts here even if this
            // file is refused. The result of chosen is dropped, because the functions passed in
            // report their own failures.
            m_folder = QFileInfo(path).absolutePath();
            chosen(path);
        },
        Qt::QueuedConnection);
    // Window-modal and not waited for: the window's timer and the link go on.
    dialog->open();
}

// Returning true keeps the event from the watched widget, so a text field does not insert a file's
// address as text. Other drags, such as selected text, break out of the switch and reach the
// widget as usual.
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
        // Copied out now, since the drop's data belongs to the event and the opening runs after
        // it.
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

// Refuses in three steps: not a regular file, not readable within the limits, not a valid profile.
// Each has shown the error dialog by the time nullopt comes back, so callers just return false and
// add no message.
std::optional<kt9::ConfigRecord> WindowProfiles::readProfile(const QString& path) {
    const Sentence what = mine(QT_TRANSLATE_NOOP("WindowProfiles", "Error opening profile %1"));
    const QString name = fileNameOf(path);
    const QFileInfo info(path);
    // A path that does not exist passes this check and is left to readProfileFile to report.
    if (info.exists() && !info.isFile()) {
        m_hooks.showError(what, name, tr("%1 is not a file").arg(path));
        return std::nullopt;
    }
    const kt9::ProfileFileRead read = kt9::readProfileFile(path);
    if (const auto* problem = std::get_if<kt9::ProfileFileProblem>(&read)) {
        m_hooks.showError(what, name, problemText(path, *problem));
        return std::nullopt;
    }
    kt9::ProfileError error;
    const auto profile = kt9::parseProfile(std::get<QByteArray>(read), &error);
    if (!profile)
        m_hooks.showError(what, name, error.text());
    return profile;
}

// True also when the profile has merely been put aside to wait; isProfileWaiting tells the two
// results apart.
bool WindowProfiles::openProfile(const QString& path) {
    const auto profile = readProfile(path);
    if (!profile)
        return false;
    if (m_hooks.configurationRead()) {
        // An older profile still waiting would otherwise be laid over this one at the next
        // configurationArrived.
        m_waiting.reset();
        showProfile(*profile, path);
        return true;
    }
    // The configuration, when it comes, would overwrite the profile's values.
    m_waiting = profile;
    // Opening a second profile during the wait replaces the first, record and path together, so
    // one profile at most is shown later.
    m_waitingPath = path;
    say(mine(QT_TRANSLATE_NOOP("WindowProfiles",
                               "Profile opened: it shows once the configuration is read")),
        Tone::Success, path);
    return true;
}

// Keeps nothing when no configuration was reported or the controls match it. The early return
// leaves m_kept untouched, so edits held from an earlier loss go on waiting.
void WindowProfiles::deviceLost() {
    if (!m_router || differencesFromRouter(QStringLiteral("window")).isEmpty())
        return;
    m_kept = m_controls.record();
    // Options the router does not hold were never in view.
    m_kept->extended = m_controls.showsExtended();
}

void WindowProfiles::portPicked() {
    // m_waiting is left alone: a profile opened before the port was picked is still meant for the
    // configuration that comes next.
    m_kept.reset();
}

void WindowProfiles::configurationArrived(const kt9::ConfigRecord& router) {
    // Stored first, because both steps below count their differences against it. Kept edits go in
    // before the waiting profile, so where both hold an option the profile's value stands.
    m_router = router;
    if (m_kept)
        showKeptEdits(*std::exchange(m_kept, std::nullopt));
    if (!m_waiting)
        return;
    // Emptied as it is taken, or the next configuration to arrive would be covered by the same
    // profile again.
    const kt9::ConfigRecord profile = *std::exchange(m_waiting, std::nullopt);
    showProfile(profile, std::exchange(m_waitingPath, {}));
}

void WindowProfiles::showProfile(const kt9::ConfigRecord& profile, const QString& path) {
    m_controls.show(withProfile(profile, m_controls.record(), m_controls.showsExtended()));
    if (!m_router) {
        say(mine(QT_TRANSLATE_NOOP("WindowProfiles", "Profile loaded")), Tone::Success, path);
        return;
    }
    // Counted from the controls after the profile went in, so an edit to an option that a short
    // profile does not carry is counted too.
    const QStringList differences = differencesFromRouter(QStringLiteral("profile"));
    sayCounted({mine(QT_TRANSLATE_NOOP("WindowProfiles",
                                       "Profile loaded: no option differs from the router")),
                mine(QT_TRANSLATE_NOOP("WindowProfiles",
                                       "Profile loaded: 1 option differs from the router")),
                mine(QT_TRANSLATE_NOOP("WindowProfiles",
                                       "Profile loaded: %1 options differ from the router"))},
               path, differences);
}

// Nothing is sent: Save sends the edits, as before the device was lost.
void WindowProfiles::showKeptEdits(const kt9::ConfigRecord& kept) {
    m_controls.show(withProfile(kept, m_controls.record(), m_controls.showsExtended()));
    sayCounted(
        {mine(QT_TRANSLATE_NOOP("WindowProfiles", "Edits kept: no option differs from the router")),
         mine(QT_TRANSLATE_NOOP("WindowProfiles", "Edits kept: 1 option differs from the router")),
         mine(
             QT_TRANSLATE_NOOP("WindowProfiles", "Edits kept: %1 options differ from the router"))},
        {}, differencesFromRouter(QStringLiteral("window")));
}

QStringList WindowProfiles::differencesFromRouter(const QString& shown) const {
    // An empty list therefore means either no configuration or no difference. Callers that must
    // tell them apart look at m_router first.
    if (!m_router)
        return {};
    return kt9::differenceTexts(kt9::configDifferences(m_controls.record(), *m_router),
                                {shown, QStringLiteral("router has")});
}

bool WindowProfiles::saveProfile(const QString& path) {
    // As Save: without a configuration read, the controls are not the router's.
    if (!m_hooks.configurationRead()) {
        say(sentences::kNothingReadNothingSaved, Tone::Failure, path);
        return false;
    }
    // Comes before record(), so that a speed typed but not accepted ends the save before any
    // values are collected.
    if (!m_controls.takeTypedSpeed()) {
        say(sentences::kBadSpeedNothingSaved, Tone::Failure, path);
        return false;
    }
    kt9::ConfigRecord record = m_controls.record();
    // Hidden options were never the router's: a short record leaves them out.
    record.extended = m_controls.showsExtended();
    // stopBits counts from zero: 0 is one stop bit, 1 is two, and anything larger means no choice
    // was made. A short record leaves the option out, so it is not held up by this.
    if (record.extended && record.stopBits > 1) {
        say(mine(QT_TRANSLATE_NOOP("WindowProfiles", "No stop bits chosen: nothing saved")),
            Tone::Failure, path);
        return false;
    }
    const QByteArray document = kt9::profileDocument(record);
    // Written whole or not at all: a profile cut short by a full disk would
    // be refused when opened, but a half-written old one is worse.
    QSaveFile file(path);
    // QSaveFile writes beside the target and replaces it in commit(). The order matters: a failed
    // open or a short write skips commit(), and the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() ||
        !file.commit()) {
        m_hooks.showError(mine(QT_TRANSLATE_NOOP("WindowProfiles", "Error saving profile %1")),
                          fileNameOf(path), file.errorString());
        return false;
    }
    say(mine(QT_TRANSLATE_NOOP("WindowProfiles", "Profile saved")), Tone::Success, path);
    return true;
}

// Changes neither the controls nor the router and needs no configuration read. True means the
// comparison was made, even if options differ.
bool WindowProfiles::compareWithProfile(const QString& path) {
    std::optional<kt9::ConfigRecord> profile = readProfile(path);
    if (!profile)
        return false;
    // Only the options both hold are compared.
    profile->extended = profile->extended && m_controls.showsExtended();
    const QStringList differences =
        kt9::differenceTexts(kt9::configDifferences(m_controls.record(), *profile),
                             {QStringLiteral("window"), QStringLiteral("profile has")});
    sayCounted({mine(QT_TRANSLATE_NOOP("WindowProfiles", "No option differs from the profile")),
                mine(QT_TRANSLATE_NOOP("WindowProfiles", "1 option differs from the profile")),
                mine(QT_TRANSLATE_NOOP("WindowProfiles", "%1 options differ from the profile"))},
               path, differences);
    return true;
}

// Each sentence once: the strip shows it in the user's language, the debug
// log keeps its English, with the file it is about and the options counted.
void WindowProfiles::say(const Sentence& sentence, Tone tone, const QString& file,
                         const QStringList& details, std::optional<qsizetype> count) {
    QString english = sentence.english();
    QString shown = sentence.shown();
    // The count comes with sentences that have a %1; calling arg() on one without a marker makes
    // Qt print a warning.
    if (count) {
        english = english.arg(*count);
        shown = shown.arg(*count);
    }
    // Appended after the count is filled in, so a %1 in a file name stays as it is.
    if (!file.isEmpty())
        english += QStringLiteral(": ") + file;
    m_hooks.appendDebugLines(QStringList{english} + details);
    m_hooks.showMessage(shown, tone);
}

void WindowProfiles::sayCounted(const std::array<Sentence, 3>& noneOneMany, const QString& file,
                                const QStringList& differences) {
    const qsizetype count = differences.size();
    // Counts of 0, 1 and 2 or more pick entries 0, 1 and 2. Five differences give entry 2 with 5
    // filled in, while a single one gives entry 1, whose text already says 1.
    const Sentence& sentence = noneOneMany[std::min<qsizetype>(count, 2)];
    say(sentence, Tone::Success, file, differences,
        count > 1 ? std::optional<qsizetype>(count) : std::nullopt);
}
