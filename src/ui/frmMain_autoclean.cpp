// The main window's automatic run: a fixed number of standard passes, or
// passes until a clean stops gaining memory. Every pass goes through the
// clean button's action, so passes that find "Clear Status" only restore it.

#include "app/modMain.h"
#include "ui/announcer.h"
#include "ui/design_font.h"
#include "ui/design_palette.h"
#include "ui/frmMain.h"

namespace ui {
namespace {

constexpr int kAfterPassMs = 5000;
constexpr int kAfterStatusMs = 2000;

const QColor kBlue = designColour(design::kBlue);
const QColor kRed = designColour(design::kRed);

QString number(qint32 value)
{
    return QString::number(value);
}

} // namespace

void frmMain::mnuStartAutoCleanMemoryItemClick()
{
    AutoRunDone = false;
}

void frmMain::AutoCleanStartCheck()
{
    // Ticks keep coming while a run or a clean waits between its steps;
    // they refresh the figures but never start a second run.
    if (AutoRunDone || autoRunInProgress_ || cleanInProgress_)
        return;
    QPointer<frmMain> self(this);
    autoRunInProgress_ = true;
    RunAutoClean();
    if (!self)
        return;
    autoRunInProgress_ = false;
    AutoRunDone = true;
}

// Whether the run may go on after it let other events run: the user may
// have closed the window, chosen "Exit" or opened the settings window, and
// the window may be gone altogether, so nothing may be asked of `this`.
bool frmMain::stillLoaded(const QPointer<frmMain>& self)
{
    return self && !self->unloaded_;
}

void frmMain::RunAutoClean()
{
    const auto& appSettings = program_.AppSettings;
    if (appSettings.Active <= 0)
        return;

    QPointer<frmMain> self(this);
    const auto pumpEvents = [&] {
        program_.services.pump.pumpEvents();
        return stillLoaded(self);
    };
    const auto pause = [&](int milliseconds) {
        program_.services.pauser.pause(milliseconds);
        return stillLoaded(self);
    };
    const auto cleanPass = [&] {
        CleanButtonAction();
        if (!stillLoaded(self))
            return false;
        DisableCleanControls();
        return pumpEvents() && pause(kAfterPassMs);
    };

    qint32 left = appSettings.PassesZero;
    qint32 u = 1;
    qint32 k = 0;
    DisableCleanControls();
    if (!pumpEvents())
        return;

    if (appSettings.Passes > 0) {
        const qint32 passes = appSettings.Passes;
        const auto passCount = [&]() -> QString {
            return number(k) + QStringLiteral(" of ") + number(appSettings.Passes) +
                   QStringLiteral(" Standard Passes");
        };
        for (qint32 pass = 0; pass < passes; ++pass) {
            setTextColour(lblClean, kBlue);
            ++k;
            lblPassCount->setText(passCount());
            if (!cleanPass())
                return;
            setTextColour(lblClean, kRed);
            lblClean->setText(QStringLiteral("Standard Pass ") + number(k) +
                              QStringLiteral(" done!"));
            lblPassCount->setText(passCount());
            if (!pumpEvents() || !pause(kAfterStatusMs))
                return;
        }
    } else {
        bool running = true;
        while (running) {
            lblPassCount->setText(number(u) + QStringLiteral(" of ") +
                                  number(appSettings.PassesZero) +
                                  QStringLiteral(" Passes Until Zero"));
            setTextColour(lblClean, kBlue);
            if (!cleanPass())
                return;
            if (LastReleasedMB > 0)
                continue;
            if (u != appSettings.PassesZero)
                ++u;
            if (left >= 1) {
                ++k;
                setTextColour(lblClean, kRed);
                lblClean->setText(QStringLiteral("Until Zero Passe ") + number(k) +
                                  QStringLiteral(" Done!"));
                if (!pumpEvents() || !pause(kAfterStatusMs))
                    return;
                --left;
            } else {
                running = false;
            }
        }
    }

    lblPassCount->setText(QStringLiteral("Waiting to auto clean start"));
    setTextColour(lblClean, kBlue);
    lblClean->setText(QStringLiteral("Total of ") + number(TotalReleasedMB) +
                      QStringLiteral(" MB of Memory Released!"));
    TotalReleasedMB = 0;
    EnableCleanControls();
    announce(this, lblClean->text());
}

} // namespace ui
