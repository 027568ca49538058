/*
 * Keeps the clean area's texts and state, and starts every clean through the memory cleaner. A
 * clean goes beginClean, the zero-length claimStep_ timer, claimNow, the cleaner's finished
 * signal, then cleanDone. An automatic run chains these through one single-shot pause timer:
 * afterPause_ records what pauseEnded does next (first pass, pass done, red status shown), until
 * runPass or untilZeroPassDone calls endRun. The button caption doubles as the button's state, so
 * comparisons against kCleanCaption and kClearCaption decide what a press does.
 */
#include "memory/clean_controller.h"

#include <algorithm>
#include <limits>

namespace kesto {
namespace {

const QString kClearCaption = QStringLiteral("Clear Status");
const QString kCleaningCaption = QStringLiteral("Cleaning Memory");
const QString kReady = QStringLiteral("Ready to clean.");
const QString kPleaseWait = QStringLiteral("Please Wait...");
const QString kReleased = QStringLiteral(" MB of Memory Released!!!");
const QString kWaitingForAutoClean = QStringLiteral("Waiting to auto clean start");

// Adds in 64 bits so the sum cannot overflow, then clamps to the qint32 range: 2147483000 plus
// 1000 gives 2147483647.
qint32 saturatedSum(qint32 total, qint32 more)
{
    const qint64 sum = static_cast<qint64>(total) + more;
    return static_cast<qint32>(std::clamp<qint64>(sum, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

QString number(qint32 value)
{
    return QString::number(value);
}

} // namespace

QString describeRefusal(CleanRefusal refusal)
{
    // The return after the switch covers a value outside the enum's three cases.
    switch (refusal) {
    case CleanRefusal::CleanInProgress:
        return QStringLiteral("a clean is already in progress");
    case CleanRefusal::SettingsWindowOpen:
        return QStringLiteral("the settings window is open");
    case CleanRefusal::AutomaticModeOff:
        return QStringLiteral("the automatic mode is off");
    }
    return {};
}

CleanController::CleanController(modCleanUp::CleanUpServices services,
                                 const settings::AppSettingsRecord& settings, CleanTimings timings,
                                 QObject* parent)
    : QObject(parent), cleaner_(services), settings_(settings), timings_(timings),
      buttonCaption_(kCleanCaption), statusText_(kReady), passCountText_(kWaitingForAutoClean)
{
    // Single-shot, so each beginClean leads to exactly one claimNow.
    claimStep_.setSingleShot(true);
    connect(&claimStep_, &QTimer::timeout, this, &CleanController::claimNow);
    runPause_.setSingleShot(true);
    runPause_.setTimerType(Qt::PreciseTimer);
    connect(&runPause_, &QTimer::timeout, this, &CleanController::pauseEnded);
    connect(&cleaner_, &modCleanUp::MemoryCleaner::finished, this, &CleanController::cleanDone);
}

// Both timers stop before the cancel, so no pass or claim can be started during destruction.
CleanController::~CleanController()
{
    claimStep_.stop();
    runPause_.stop();
    cleaner_.cancel();
}

// Busy is tested first, so CleanInProgress wins when the settings window is also open;
// AutomaticModeOff never comes from here.
std::optional<CleanRefusal> CleanController::whyNot() const
{
    if (busy())
        return CleanRefusal::CleanInProgress;
    if (settingsWindowOpen_)
        return CleanRefusal::SettingsWindowOpen;
    return std::nullopt;
}

std::optional<CleanRefusal> CleanController::refuse(CleanOrigin origin, CleanRefusal why)
{
    emit refused(origin, why);
    return why;
}

// Emits only on a real change, so repeated setState calls with one value are silent.
void CleanController::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

bool CleanController::cleanButtonClears() const
{
    return buttonCaption_ == kClearCaption;
}

// With a result shown, one press only clears it; a second press is needed to clean.
std::optional<CleanRefusal> CleanController::pressCleanButton(CleanOrigin origin)
{
    if (const auto why = whyNot())
        return refuse(origin, *why);
    if (buttonCaption_ != kCleanCaption)
        restoreButton();
    else
        beginClean(origin);
    return std::nullopt;
}

// Unlike pressCleanButton, clears a shown result and cleans in the same call.
std::optional<CleanRefusal> CleanController::requestClean(CleanOrigin origin)
{
    if (const auto why = whyNot())
        return refuse(origin, *why);
    if (buttonCaption_ != kCleanCaption)
        restoreButton();
    beginClean(origin);
    return std::nullopt;
}

// The button's second state only restores the first one.
void CleanController::restoreButton()
{
    buttonCaption_ = kCleanCaption;
    statusText_ = kReady;
    // During a run the state is left alone; the caller goes on to pause or clean, which sets it.
    if (!runInProgress_)
        setState(State::Idle);
    emit changed();
}

void CleanController::beginClean(CleanOrigin origin)
{
    origin_ = origin;
    statusText_ = kPleaseWait;
    // Claiming makes busy() true, so every further request is refused until the clean or run ends.
    setState(State::Claiming);
    emit cleanStarted(origin);
    emit changed();
    // "Please Wait..." is drawn before the button says "Cleaning Memory".
    claimStep_.start(0);
}

void CleanController::claimNow()
{
    buttonCaption_ = kCleaningCaption;
    emit changed();
    // Read at each clean, so that a change applies to the next one.
    cleaner_.start(settings_.Gentle > 0 ? ClaimMode::Gentle : ClaimMode::Full);
}

// Inside a run the state stays Claiming here; passPressed then moves it to Pausing, so busy()
// never drops between passes.
void CleanController::cleanDone(const modCleanUp::CleanResult& result)
{
    // A clean that could not be made counts as 0 but never looks like one
    // that freed nothing.
    const qint32 released = result.countedMB();
    lastReleasedMB_ = released;
    if (result.failed()) {
        statusText_ = QStringLiteral("Clean failed: ") + result.cause();
        qWarning("kesto-orvelle: clean failed: %s", qUtf8Printable(result.detail()));
    } else {
        statusText_ = number(released) + kReleased;
    }
    // A failed clean adds its counted 0, so the total is unchanged by it.
    totalReleasedMB_ = saturatedSum(totalReleasedMB_, released);
    buttonCaption_ = kClearCaption;
    if (!runInProgress_)
        setState(result.failed() ? State::Failed : State::Finished);
    emit cleanFinished(origin_, result, statusText_);
    emit changed();
    if (runInProgress_)
        passPressed();
}

std::optional<CleanRefusal> CleanController::requestAutomaticRun(CleanOrigin origin)
{
    // Checked before whyNot, so AutomaticModeOff is reported even while a clean runs.
    if (settings_.Active <= 0)
        return refuse(origin, CleanRefusal::AutomaticModeOff);
    if (const auto why = whyNot())
        return refuse(origin, *why);

    runInProgress_ = true;
    runOrigin_ = origin;
    // Passes above 0 choose standard passes; otherwise the run repeats until cleans free nothing,
    // with PassesZero zero results granted.
    standardPasses_ = settings_.Passes > 0;
    passes_ = settings_.Passes;
    left_ = settings_.PassesZero;
    u_ = 1;
    k_ = 0;
    emit runStarted(origin);
    // The clean controls are disabled before the first pass shows.
    pause(0, AfterPause::FirstPass);
    return std::nullopt;
}

// Every pass presses the clean button, so a pass that finds "Clear Status"
// only restores it.
void CleanController::runPass()
{
    // k_ counts up before each clean, so with Passes 3 the passes show 1, 2 and 3, and the fourth
    // call ends the run.
    if (standardPasses_) {
        if (k_ >= passes_) {
            endRun();
            return;
        }
        statusTone_ = StatusTone::Blue;
        ++k_;
        passCountText_ = standardPassCount();
    } else {
        passCountText_ = untilZeroPassCount();
        statusTone_ = StatusTone::Blue;
    }
    emit changed();
    if (buttonCaption_ != kCleanCaption) {
        // No clean is made: the pass goes straight to its pause, as if the pressed button had only
        // cleared.
        restoreButton();
        passPressed();
    } else {
        beginClean(CleanOrigin::AutomaticRun);
    }
}

void CleanController::passPressed()
{
    pause(timings_.afterPassMs, AfterPause::PassDone);
}

void CleanController::pause(int milliseconds, AfterPause next)
{
    afterPause_ = next;
    setState(State::Pausing);
    emit changed();
    // The zero-length pause before the first pass is not announced to views.
    if (next != AfterPause::FirstPass)
        emit pauseStarted(milliseconds);
    runPause_.start(milliseconds);
}

void CleanController::pauseEnded()
{
    switch (afterPause_) {
    case AfterPause::FirstPass:
        runPass();
        return;
    case AfterPause::PassDone:
        if (standardPasses_)
            standardPassDone();
        else
            untilZeroPassDone();
        return;
    case AfterPause::StatusShown:
        // Only after a zero result's red status does an until-zero run spend one of its granted
        // zeros.
        if (!standardPasses_)
            --left_;
        runPass();
        return;
    }
}

void CleanController::standardPassDone()
{
    statusTone_ = StatusTone::Red;
    statusText_ = QStringLiteral("Standard Pass ") + number(k_) + QStringLiteral(" done!");
    passCountText_ = standardPassCount();
    pause(timings_.afterStatusMs, AfterPause::StatusShown);
}

// Passes until zero go on at once while cleans gain; each result of 0 or
// less is granted as long as any are left.
void CleanController::untilZeroPassDone()
{
    // A positive result goes straight to the next pass without touching left_, u_ or k_.
    if (lastReleasedMB_ > 0) {
        runPass();
        return;
    }
    // u_ stops at PassesZero. With PassesZero 2: the first zero result shows u 2, left 2 then 1;
    // the second, left 1 then 0; the third ends the run, after three zero results.
    if (u_ != settings_.PassesZero)
        ++u_;
    if (left_ < 1) {
        endRun();
        return;
    }
    ++k_;
    statusTone_ = StatusTone::Red;
    statusText_ = QStringLiteral("Until Zero Passe ") + number(k_) + QStringLiteral(" Done!");
    pause(timings_.afterStatusMs, AfterPause::StatusShown);
}

void CleanController::endRun()
{
    const qint32 total = totalReleasedMB_;
    passCountText_ = kWaitingForAutoClean;
    statusTone_ = StatusTone::Blue;
    statusText_ =
        QStringLiteral("Total of ") + number(total) + QStringLiteral(" MB of Memory Released!");
    // Reset so the next run's total starts from 0; the run's total is kept only in the emitted
    // signal and the status text.
    totalReleasedMB_ = 0;
    runInProgress_ = false;
    setState(State::Finished);
    emit runFinished(runOrigin_, total, statusText_);
    emit changed();
}

QString CleanController::standardPassCount() const
{
    return number(k_) + QStringLiteral(" of ") + number(settings_.Passes) +
           QStringLiteral(" Standard Passes");
}

QString CleanController::untilZeroPassCount() const
{
    return number(u_) + QStringLiteral(" of ") + number(settings_.PassesZero) +
           QStringLiteral(" Passes Until Zero");
}

void CleanController::cancel()
{
    const bool wasBusy = busy();
    stopWork();
    // When nothing ran, a shown result is left on screen.
    if (wasBusy)
        showReady();
}

void CleanController::resetDisplay()
{
    stopWork();
    lastReleasedMB_ = 0;
    totalReleasedMB_ = 0;
    showReady();
}

// Leaves state_ and the texts untouched; callers follow with showReady when the display must
// change.
void CleanController::stopWork()
{
    claimStep_.stop();
    runPause_.stop();
    cleaner_.cancel();
    runInProgress_ = false;
}

void CleanController::showReady()
{
    buttonCaption_ = kCleanCaption;
    statusText_ = kReady;
    statusTone_ = StatusTone::Blue;
    passCountText_ = kWaitingForAutoClean;
    setState(State::Idle);
    emit changed();
}

void CleanController::setSettingsWindowOpen(bool open)
{
    if (settingsWindowOpen_ == open)
        return;
    settingsWindowOpen_ = open;
    // Emitted because whyNot, and so what the views allow, depends on this flag.
    emit changed();
}

} // namespace kesto
