#pragma once

#include "EventWording.h"
#include "Protocol.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;
struct ConfigControls;

// Profiles in the window, in kt9ctl's JSON format, so that one file serves
// both: open one into the controls (nothing is sent until Save), save the
// controls to one, compare the controls with one. The actions carry
// shortcuts that work anywhere in the window and sit in a context menu on
// the configuration frame; a file dropped on the window is opened.
//
// A profile opened before the router's configuration has been read waits for
// it: the configuration would overwrite the controls when it arrives. Then the
// controls show the profile and the strip says how far it differs from the
// router, so that Save applies it.
class WindowProfiles : public QObject {
    Q_OBJECT
  public:
    enum class Tone { Success, Failure };
    // What the window provides.
    struct Window {
        // The strip: success or failure, in the window's colours.
        std::function<void(const QString& text, Tone tone)> showMessage;
        std::function<void(const QStringList&)> appendDebugLines;
        // Whether a configuration has been read on the link now open: only
        // then are the controls the router's and worth keeping.
        std::function<bool()> configurationRead;
        // The error dialog: a sentence about `subject`, and the reason.
        std::function<void(const Sentence& what, const QString& subject, const QString& reason)>
            showError;
    };

    // The actions go on `window` and into the context menu of `frame`.
    WindowProfiles(QWidget* window, QWidget* frame, const ConfigControls& controls, Window hooks);

    [[nodiscard]] QAction* openAction() const { return m_open; }
    [[nodiscard]] QAction* saveAction() const { return m_save; }
    [[nodiscard]] QAction* compareAction() const { return m_compare; }
    // Made when first asked for: most sessions never open it, and a menu
    // made at start costs the window's first frame its code and memory.
    QMenu* contextMenu();

    // Each does what its action does once a file has been chosen; false
    // when the file could not be read or written, or nothing was saved.
    bool openProfile(const QString& path);
    bool saveProfile(const QString& path);
    bool compareWithProfile(const QString& path);

    // The window has just shown a configuration received from the router.
    void configurationArrived(const kt9::ConfigRecord& router);
    // A profile opened before any configuration, waiting for one.
    [[nodiscard]] bool isProfileWaiting() const { return m_waiting.has_value(); }
    // The router's device was lost and is waited for: what the controls
    // hold beyond the router's configuration (edits, a profile not saved)
    // is kept, and shown over the configuration read after the re-attach.
    void deviceLost();
    // The user picked a port: nothing kept belongs to the router there.
    void portPicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createActions(QWidget* window, QWidget* frame);
    // A file dialog that does not block: `chosen` gets the file picked.
    void chooseFile(bool forSaving, const QString& title,
                    const std::function<bool(const QString&)>& chosen);
    [[nodiscard]] std::optional<kt9::ConfigRecord> readProfile(const QString& path);
    // Puts the profile into the controls; the strip says how many options
    // differ from the router's configuration, when one has been reported.
    void showProfile(const kt9::ConfigRecord& profile, const QString& path);
    void say(const Sentence& sentence, Tone tone, const QString& file = {},
             const QStringList& details = {}, std::optional<qsizetype> count = {});
    // One of three sentences by how many options differ, which follow it
    // in the debug log.
    void sayCounted(const std::array<Sentence, 3>& noneOneMany, const QString& file,
                    const QStringList& differences);
    // Puts the edits kept through a re-attach back over the configuration.
    void showKeptEdits(const kt9::ConfigRecord& kept);
    // What Save would change: the controls as they now stand against the
    // router's configuration, in the debug log's words, the controls' side
    // called `shown`.
    [[nodiscard]] QStringList differencesFromRouter(const QString& shown) const;

    QWidget* m_window;
    const ConfigControls& m_controls;
    Window m_hooks;
    QAction* m_open = nullptr;
    QAction* m_save = nullptr;
    QAction* m_compare = nullptr;
    QWidget* m_frame;
    QMenu* m_menu = nullptr;
    // The profile opened before a configuration was read, and its file.
    std::optional<kt9::ConfigRecord> m_waiting;
    QString m_waitingPath;
    // The configuration the router last reported.
    std::optional<kt9::ConfigRecord> m_router;
    // The controls as they stood when the router's device was lost, when
    // they held more than its configuration.
    std::optional<kt9::ConfigRecord> m_kept;
    // Where the last file was chosen: the next dialog starts there.
    QString m_folder;
};
