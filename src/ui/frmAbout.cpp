/*
 * Builds the About dialog and fills it in. The constructor first creates every control at its
 * designed place, then Load writes the version, the program's name and the description list into
 * them. The logo, labels, list and OK button are children of the dialog, so they go with it. Each
 * label's text is fixed at build time except the title and version, which Load replaces.
 */
#include "ui/frmAbout.h"

#include "app/modMain.h"
#include "ui/contact_lines.h"
#include "ui/design_font.h"
#include "ui/design_palette.h"
#include "ui/logo.h"
#include "ui/twips.h"

namespace ui {
QString versionLine(int major, int minor, int revision)
{
    // Minor and revision are written as plain numbers, not padded: versionLine(1, 5, 2) gives
    // "Version 1.5 Build 2".
    return QStringLiteral("Version ") + QString::number(major) + QLatin1Char('.') +
           QString::number(minor) + QStringLiteral(" Build ") + QString::number(revision);
}

frmAbout::frmAbout(const modMain::Program& program, QWidget* parent) : DialogWindow(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    buildControls();
    // Load writes into lblVersion, Label3 and List1, so it must run after buildControls has
    // created them.
    Load(program);
}

void frmAbout::buildControls()
{
    // The client area is 5730 by 3555 twips. The OK button at top 3187 with height 319 ends at
    // 3506, inside that height.
    setClientAreaTwips(5730, 3555);
    const QFont bold = designFont(QStringLiteral("MS Sans Serif"), 8.25, {.bold = true});
    const QFont credit = designFont(QStringLiteral("MS Sans Serif"), 9.75, {.bold = true});

    Image2 = makeLogo(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(pixelRect(240, 240, 432, 431));
    Image2->setAccessibleName(QStringLiteral("Kesto Orvelle logo"));

    const QFont title =
        designFont(QStringLiteral("MS Sans Serif"), 13.5, {.bold = true, .underline = true});
    const QFont company = designFont(QStringLiteral("Arial Black"), 12, {.italic = true});
    // Binds the dialog as parent and horizontal centring, so the labels below differ only in name,
    // place, caption, colour and font.
    const auto centred = [this](const char* name, const QRect& place, const QString& caption,
                                const QColor& colour, const QFont& font) {
        return makeLabel(this, name, place, caption, colour, font, Qt::AlignHCenter);
    };
    Label3 = centred("Label3", pixelRect(960, 0, 4575, 435), QStringLiteral("Program Name"),
                     designColour(design::kNavy), title);
    lblVersion = centred("lblVersion", pixelRect(924, 581, 3888, 290), QStringLiteral("Version"),
                         designColour(design::kWindowText), bold);
    lblDescription =
        centred("lblDescription", pixelRect(924, 864, 3888, 288),
                QStringLiteral("FREEWARE brought to you by:"), designColour(design::kRed), bold);
    Label1 =
        centred("Label1", pixelRect(924, 1152, 3888, 360),
                QStringLiteral("Kesto Computer Services"), designColour(design::kBlue), company);
    Label2 = centred("Label2", pixelRect(924, 1512, 3888, 288),
                     QStringLiteral("Written by the Kesto Soft team"), designColour(design::kGreen),
                     credit);
    Label4 = centred("Label4", pixelRect(924, 1800, 3888, 288),
                     QStringLiteral("Tested by the Kesto Soft team"), designColour(design::kPurple),
                     credit);

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(pixelRect(120, 2160, 5415, 840));
    List1->setAccessibleName(QStringLiteral("About Kesto Orvelle"));
    List1->setPalette(listPalette(design::kBoxBackground));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(pixelRect(2235, 3187, 1260, 319));
    // Enter and Escape both press OK.
    cmdOK->setDefault(true);
    // Accepting closes the modal dialog with an accepted result; the button does nothing else.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    // Tab moves from OK to the list, and OK holds the focus when the dialog opens.
    setTabOrder(cmdOK, List1);
    cmdOK->setFocus();
}

void frmAbout::Load(const modMain::Program& program)
{
    centreOnScreen();
    // The version comes from the KESTO_VERSION_* build macros, not from the program object.
    lblVersion->setText(versionLine(KESTO_VERSION_MAJOR, KESTO_VERSION_MINOR, KESTO_VERSION_PATCH));
    // The "Program Name" caption set at build time is only a placeholder until this line.
    Label3->setText(program.ProgramName);

    // The name is used twice in the list, at its start and in the note line.
    const QString& name = program.ProgramName;
    QStringList lines{
        name + QStringLiteral(" is a tool to clean unused memory."),
        QStringLiteral("Can be done in automatically or manual mode."),
        QStringLiteral("By clicking on the CLEAN SYSTEM MEMORY button"),
        QStringLiteral("wasted memory can be recovered."),
        QStringLiteral("For a thorough cleaning, set up multiple passes."),
        QStringLiteral("Go to SETTINGS, SET CLEAN SYSTEM MEMORY"),
        QStringLiteral("and select as many passes as wanted (1 to 99)."),
        QStringLiteral("If the ACTIVATED mode is on, the program will"),
        QStringLiteral("automatically run the selected amount of passes."),
        QStringLiteral("Note: The ") + name + QStringLiteral(" Clean Memory"),
        QStringLiteral("feature is specifically designed for Windows 2000, XP, and 2003. "),
        QStringLiteral("It will not recover memory with"),
        QStringLiteral("earlier versions of Windows."),
        QString(22, QLatin1Char('=')),
        QStringLiteral("FREEWARE brought to you by:"),
        QStringLiteral("Kesto Computer Services")};
    // Load is private and runs only from the constructor, so the list is still empty here and
    // needs no clearing before the lines are added.
    lines << contactLines();
    List1->addItems(lines);
}

} // namespace ui
