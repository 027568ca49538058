#pragma once

#include "memory/modCleanUp.h"
#include "settings/app_settings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace kesto {

// Who asked for a clean or a run.
enum class CleanOrigin
{
    // The main window's clean button, or "Manually Clean Memory".
    CleanButton,
    // The tray menu's clean item.
    Tray,
    // The clean when memory stays low.
    LowMemory,
    // A pass of the automatic run; also the origin of the run itself when
    // the main window's timer starts it.
    AutomaticRun,
    // `kesto-orvelle --clean`.
    CommandLine,
    // A clean every N minutes, the system-wide key, a request from a
    // second start.
    Schedule,
    Hotkey,
    SecondStart,
};

// Why a request was turned away.
enum class CleanRefusal
{
    // A clean or an automatic run is in progress.
    CleanInProgress,
    // The settings window takes the main window's place.
    SettingsWindowOpen,
    // An automatic run was asked for while the automatic mode is off.
    AutomaticModeOff,
};

// A few words for a refusal ("a clean is already in progress").
QString describeRefusal(CleanRefusal refusal);

// The colour of the status line: blue for a clean's own texts, red for the
// steps of an automatic run.
enum class StatusTone
{
    Blue,
    Red,
};

// The clean button's caption when a press cleans; the tray's clean item
// always reads it.
inline const QString kCleanCaption = QStringLiteral("Clean System Memory");

// How long the automatic run waits after a pass and after its red status
// text; tests make them short.
struct CleanTimings
{
    int afterPassMs = 5000;
    int afterStatusMs = 2000;
};

// The only thing that starts a clean. The clean button, the menu items,
// the automatic run, the tray, the clean when memory runs low, the command
// line and whatever comes later ask it; it refuses what cannot run now and
// says why. It holds what the main window's clean area shows (status line,
// pass count, the clean button's caption and whether the clean controls
// may be used), so that the windows are views of it. Everything happens on
// the event loop: a claim ends asynchronously and the run's pauses are
// single-shot timers, so the figures keep being refreshed throughout.
class CleanController : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        // Nothing running and no result shown: "Ready to clean.".
        Idle,
        // A clean is measuring or claiming (alone, or as a pass of a run).
        Claiming,
        // An automatic run waits between its steps.
        Pausing,
        // Nothing running; the last clean's or run's result is shown.
        Finished,
        // Nothing running; the last clean could not be made.
        Failed,
    };
    Q_ENUM(State)

    // `settings` is read at the moments the run reads it (Active, Passes,
    // PassesZero; Gentle at each clean) and must outlive the controller.
    CleanController(modCleanUp::CleanUpServices services,
                    const settings::AppSettingsRecord& settings, CleanTimings timings = {},
                    QObject* parent = nullptr);
    // Cancels whatever runs: the helper is ended and reaped.
    ~CleanController() override;

    State state() const { return state_; }
    // A clean or an automatic run is in progress (Claiming or Pausing).
    bool busy() const { return state_ == State::Claiming || state_ == State::Pausing; }
    bool runInProgress() const { return runInProgress_; }
    // Why a clean could not start now; empty when it could.
    std::optional<CleanRefusal> whyNot() const;

    // A press of the clean button (also "Manually Clean Memory" and the
    // tray's clean item): after a result it only restores "Clean System
    // Memory" and "Ready to clean."; otherwise it starts a clean.
    std::optional<CleanRefusal> pressCleanButton(CleanOrigin origin);
    // One clean exactly as the button makes it from "Clean System Memory":
    // a result shown is cleared first.
    std::optional<CleanRefusal> requestClean(CleanOrigin origin);
    // The automatic run as the settings give it: standard passes, or
    // passes until zero. AutomaticModeOff when Active is 0.
    std::optional<CleanRefusal> requestAutomaticRun(CleanOrigin origin);

    // Ends a clean or a run at once, reporting nothing: the helper is
    // ended and reaped, the pauses stop. The state becomes Idle.
    void cancel();
    // A fresh main window: "Ready to clean.", "Waiting to auto clean
    // start", the button's first state, and both figures back to 0.
    // Cancels whatever runs.
    void resetDisplay();
    // While the settings window is open, nothing starts.
    void setSettingsWindowOpen(bool open);

    // What the main window shows.
    QString statusText() const { return statusText_; }
    StatusTone statusTone() const { return statusTone_; }
    QString passCountText() const { return passCountText_; }
    QString cleanButtonCaption() const { return buttonCaption_; }
    // The button's next press only clears the result shown ("Clear Status").
    bool cleanButtonClears() const;
    // The clean controls (button, "Manually Clean Memory", "Start Auto
    // Clean Memory", the tray's clean item) may be used now.
    bool cleanControlsEnabled() const { return !busy(); }

    // The result of the latest clean, and the sum of every clean's since
    // the main window was opened or the last automatic run ended.
    qint32 LastReleasedMB() const { return lastReleasedMB_; }
    qint32 TotalReleasedMB() const { return totalReleasedMB_; }

    // The origin of the clean or run in progress, or of the last one.
    CleanOrigin origin() const { return origin_; }

signals:
    // Anything a view shows has changed.
    void changed();
    void stateChanged(kesto::CleanController::State state);
    // A clean has started ("Please Wait..." is shown).
    void cleanStarted(kesto::CleanOrigin origin);
    // A clean has ended; `statusText` is what the status line now says
    // ("30 MB of Memory Released!!!", "Clean failed: helper failed").
    void cleanFinished(kesto::CleanOrigin origin, const modCleanUp::CleanResult& result,
                       const QString& statusText);
    void runStarted(kesto::CleanOrigin origin);
    // An automatic run has ended ("Total of 35 MB of Memory Released!").
    void runFinished(kesto::CleanOrigin origin, qint32 totalReleasedMB, const QString& statusText);
    // The run waits `milliseconds` before its next step.
    void pauseStarted(int milliseconds);
    void refused(kesto::CleanOrigin origin, kesto::CleanRefusal why);

private:
    // What the run does when its pause ends.
    enum class AfterPause
    {
        FirstPass,
        PassDone,
        StatusShown,
    };

    std::optional<CleanRefusal> refuse(CleanOrigin origin, CleanRefusal why);
    void setState(State state);
    void restoreButton();
    // Stops the claim, the run and its pauses, without a word to the windows.
    void stopWork();
    // Back to "Ready to clean.", idle.
    void showReady();
    void beginClean(CleanOrigin origin);
    void claimNow();
    void cleanDone(const modCleanUp::CleanResult& result);
    void runPass();
    void passPressed();
    void pause(int milliseconds, AfterPause next);
    void pauseEnded();
    void standardPassDone();
    void untilZeroPassDone();
    void endRun();
    QString standardPassCount() const;
    QString untilZeroPassCount() const;

    modCleanUp::MemoryCleaner cleaner_;
    const settings::AppSettingsRecord& settings_;
    CleanTimings timings_;
    // The return to the event loop between "Please Wait..." and the claim.
    QTimer claimStep_;
    QTimer runPause_;
    AfterPause afterPause_ = AfterPause::FirstPass;

    State state_ = State::Idle;
    CleanOrigin origin_ = CleanOrigin::CleanButton;
    bool settingsWindowOpen_ = false;
    QString buttonCaption_;
    QString statusText_;
    StatusTone statusTone_ = StatusTone::Blue;
    QString passCountText_;
    qint32 lastReleasedMB_ = 0;
    qint32 totalReleasedMB_ = 0;

    // The automatic run: its origin, its kind and the counters it shows
    // (standard pass k of passes_; pass u of PassesZero with left_ zero
    // results still granted).
    bool runInProgress_ = false;
    CleanOrigin runOrigin_ = CleanOrigin::AutomaticRun;
    bool standardPasses_ = false;
    qint32 passes_ = 0;
    qint32 left_ = 0;
    qint32 u_ = 1;
    qint32 k_ = 0;
};

} // namespace kesto
