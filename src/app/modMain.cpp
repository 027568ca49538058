#include "app/modMain.h"

#include "ui/frmMain.h"

namespace modMain {

Program::Program(Services services, std::function<void()> end)
    : services(services), end_(std::move(end))
{}

Program::~Program()
{
    // Ending the program does no further unload work.
    delete frmMain_;
}

ui::frmMain* Program::mainWindow()
{
    if (!frmMain_)
        frmMain_ = new ui::frmMain(*this);
    return frmMain_;
}

ui::frmMain* Program::loadedMainWindow() const
{
    return frmMain_;
}

void Program::releaseMainWindow()
{
    if (frmMain_)
        frmMain_->deleteLater();
    frmMain_ = nullptr;
}

void Program::End()
{
    end_();
}

void Program::unloadLoadedWindows()
{
    if (frmMain_)
        frmMain_->close();
}

void Main(Program& program)
{
    program.ProgramName = QStringLiteral("Kesto Orvelle");
    program.mainWindow()->show();
}

} // namespace modMain
