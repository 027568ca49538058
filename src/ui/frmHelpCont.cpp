#include "ui/frmHelpCont.h"

#include "app/modMain.h"
#include "ui/contact_lines.h"
#include "ui/design_font.h"
#include "ui/design_palette.h"
#include "ui/twips.h"

#include <QKeyEvent>

namespace ui {

frmHelpCont::frmHelpCont(QWidget* parent) : DialogWindow(parent)
{
    setObjectName(QStringLiteral("frmHelpCont"));
    setWindowTitle(QStringLiteral("Help Contents Screen"));
    buildControls();
}

void frmHelpCont::buildControls()
{
    setClientAreaTwips(7515, 4740);

    Label1 =
        makeLabel(this, "Label1", pixelRect(210, 120, 7095, 735), QStringLiteral("Program Name"),
                  designColour(design::kDarkRed),
                  designFont(QStringLiteral("Arial"), 21.75, {.bold = true}), Qt::AlignHCenter);

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(pixelRect(357, 855, 6800, 3180));
    List1->setAccessibleName(QStringLiteral("Help"));
    List1->setPalette(listPalette(design::kBoxBackground));
    // A line wider than the list, in a desktop font wider than the design's,
    // wraps rather than asking for sideways scrolling.
    List1->setWordWrap(true);
    List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(pixelRect(3000, 4200, 1572, 372));
    cmdOK->setFont(designFont(QStringLiteral("MS Sans Serif"), 9.75, {.bold = true}));
    // Neither the default nor the cancel button: Enter presses it only
    // while it has the focus, and Escape leaves the window open. Without
    // auto-default, OK does not stay the default once the focus has left it.
    cmdOK->setAutoDefault(false);
    cmdOK->setDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    setTabOrder(cmdOK, List1);
}

void frmHelpCont::Load(const modMain::Program& program)
{
    centreOnScreen();
    Label1->setText(program.ProgramName);

    QStringList lines{
        program.ProgramName + QStringLiteral(" Program"),
        QStringLiteral("   "),
        QStringLiteral("There is no Help File, the Tool Tips are there to help you"),
        QStringLiteral("(find explanation of what a Tool Tip is below)."),
        QStringLiteral("The program was made from the ground up to be self explanatory,"),
        QStringLiteral("but if you find anything that you do not understand or does not"),
        QStringLiteral("make sense, please do contact me to correct and fix it for you."),
        QStringLiteral("  "),
        QStringLiteral("What Is A Tool Tip?"),
        QStringLiteral("After pointing to an object for a second or two, a line will appear."),
        QStringLiteral("This is a Tool Tip!"),
        QStringLiteral("The Tool Tip will tell you what it is or what you should do with it."),
        QStringLiteral("   "),
        QStringLiteral("Brought to you by:"),
        QStringLiteral("Kesto Computer Services")};
    lines << contactLines();
    List1->clear();
    List1->addItems(lines);
    cmdOK->setFocus();
}

// The window closes by its OK button or its frame only.
void frmHelpCont::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focusWidget() == cmdOK && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            cmdOK->click();
        event->accept();
        return;
    default:
        DialogWindow::keyPressEvent(event);
    }
}

} // namespace ui
