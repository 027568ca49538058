#include "ui/frmSetClean.h"

#include "app/modMain.h"
#include "settings/persistent_settings.h"
#include "ui/design_font.h"
#include "ui/design_palette.h"
#include "ui/indicator_style.h"
#include "ui/message_box.h"
#include "ui/number_box_accessible.h"
#include "ui/twips.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>

namespace ui {
namespace {

constexpr int kCriticalStop = 16;

template <typename Control> Control* place(Control* control, const char* name, const QRect& where)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(where);
    return control;
}

// The window's captions all share one font.
QLabel* makeCaption(QWidget* parent, const char* name, const QRect& where, const QString& caption,
                    const QColor& colour)
{
    return makeLabel(parent, name, where, caption, colour,
                     designFont(QStringLiteral("Arial"), 11.25), Qt::AlignLeft);
}

QLineEdit* makeTextBox(QWidget* parent, const char* name, const QRect& where)
{
    auto* box = place(new QLineEdit(parent), name, where);
    box->setAlignment(Qt::AlignCenter);
    // Only the program writes here: typing is answered by a message, and
    // read-only keeps Delete, cut, paste and drops from changing the text
    // behind AppSettings' back.
    box->setReadOnly(true);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    markAsNumberBox(box);
    return box;
}

QListWidget* makeList(QWidget* parent, const char* name, const QRect& where)
{
    auto* list = place(new QListWidget(parent), name, where);
    list->setFont(designFont(QStringLiteral("MS Sans Serif"), 9.75));
    list->setPalette(listPalette(design::kListBackground));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Parked: out of sight, out of the Tab order and hidden from screen
    // readers until its box opens it.
    list->hide();
    return list;
}

// The keys that open a box's list as a click does: neither puts a
// character into the box.
bool opensList(const QKeyEvent* key)
{
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier) ||
           (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier);
}

// A key that puts a character into a text box: printable keys, control
// characters (Ctrl+letter), Backspace, Enter and Escape; Tab moves on.
bool producesCharacter(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false; // moves the focus on

    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return !key->text().isEmpty();
    }
}

// The numeric value of text as the program reads a text box: its leading
// number (blanks allowed before it), 0 when there is none.
double numericValue(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() &&
        (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+')))
        ++end;
    while (end < trimmed.size() && (trimmed[end].isDigit() || trimmed[end] == QLatin1Char('.')))
        ++end;
    bool ok = false;
    const double value = trimmed.left(end).toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

frmSetClean::frmSetClean(modMain::Program& program, QWidget* parent)
    : FormWindow(parent), program_(program)
{
    setObjectName(QStringLiteral("frmSetClean"));
    setWindowTitle(QStringLiteral("Set Orvelle"));
    buildControls();
    Load();
}

frmSetClean::~frmSetClean() = default;

void frmSetClean::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    setClientAreaTwips(3615, 1845);

    Frame1 = place(new QGroupBox(QStringLiteral("Setup Auto Clean Memory"), client), "Frame1",
                   pixelRect(300, 120, 3015, 1215));
    Frame1->setFont(designFont(QStringLiteral("Arial"), 8.25, {.bold = true}));
    setTextColour(Frame1, designColour(design::kRed));

    cmdMain = place(new QPushButton(QStringLiteral("Main"), client), "cmdMain",
                    pixelRect(1260, 1440, 1095, 300));
    cmdMain->setFont(designFont(QStringLiteral("MS Sans Serif"), 9.75, {.bold = true}));
    cmdMain->setToolTip(QStringLiteral("Return to Main Screen."));
    // Enter presses it when it has the focus, as Space does.
    cmdMain->setAutoDefault(true);

    auto* pic =
        place(new QWidget(Frame1), "picCFXPBugFixfrmSetClean", pixelRect(100, 276, 2815, 878));
    picCFXPBugFixfrmSetClean = pic;
    // The frame's red is for its caption alone.
    pic->setPalette(designPalette());
    // The picture box has its own font, so the controls on it do not take
    // the frame's bold caption font.
    pic->setFont(designFont(QStringLiteral("MS Sans Serif"), 9.75));

    chkActive = place(new QCheckBox(QStringLiteral("Deactivated"), pic), "chkActive",
                      pixelRect(20, -18, 200, 285));
    chkActive->setFont(designFont(QStringLiteral("MS Sans Serif"), 9.75));
    setTextColour(chkActive, designColour(design::kGreen));
    chkActive->setToolTip(QStringLiteral("Tick the check box to Activate the auto mode.|"
                                         "If Deactivated the program will run in manual mode."));
    // The box grows with the desktop's text as the rest of the window does.
    growIndicatorWithText(chkActive);
    // Only the box shows, as designed.
    chkActive->resize(
        std::min(chkActive->width(),
                 chkActive->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, chkActive)),
        chkActive->height());

    lblActive = makeCaption(pic, "lblActive", pixelRect(210, -15, 1800, 285),
                            QStringLiteral("   Deactivated"), designColour(design::kRed));

    txtPasses = makeTextBox(pic, "txtPasses", pixelRect(20, 267, 285, 285));
    txtPasses->setMaxLength(2);
    txtPasses->setToolTip(QStringLiteral(
        "Click the box to select from the list how many Standard Passes|you will like to perform "
        "before stopped the Auto mode.|If 0 [ZERO] was selected will perform Passes Until Zero 0 "
        "MB released."));
    Label3 = makeCaption(pic, "Label3", pixelRect(305, 267, 1800, 255),
                         QStringLiteral(" Standard Passes"), designColour(design::kBlue));

    txtPassesZero = makeTextBox(pic, "txtPassesZero", pixelRect(20, 552, 285, 285));
    txtPassesZero->setToolTip(QStringLiteral(
        "Click the box to select from the list how many Passes Until Zero|you will like to perform "
        "before stopped the Auto mode.|Note: To use this box the Standard Passes box must be set "
        "to 0 [ZERO]."));
    Label1 = makeCaption(pic, "Label1", pixelRect(305, 552, 1800, 255),
                         QStringLiteral(" Passes Until Zero"), designColour(design::kBlue));

    List1 = makeList(pic, "List1", pixelRect(2100, 20012, 615, 780));
    List2 = makeList(pic, "List2", pixelRect(2100, 22012, 615, 780));

    // Names for a screen reader where the caption says too little or
    // stands beside the control. The picture box inside the frame would
    // otherwise take the frame's caption too, and a screen reader would say
    // it twice: it is named by what it holds.
    pic->setAccessibleName(QStringLiteral("Automatic mode and passes"));
    chkActive->setAccessibleName(QStringLiteral("Automatic mode"));
    txtPasses->setAccessibleName(Label3->text().trimmed());
    txtPassesZero->setAccessibleName(Label1->text().trimmed());
    List2->setAccessibleName(Label3->text().trimmed() + QStringLiteral(" list"));
    List1->setAccessibleName(Label1->text().trimmed() + QStringLiteral(" list"));

    for (QWidget* label : {static_cast<QWidget*>(lblActive), static_cast<QWidget*>(Label3),
                           static_cast<QWidget*>(Label1)})
        label->setFocusPolicy(Qt::NoFocus);
    // Top to bottom, an open list right after its box.
    setTabOrder(chkActive, txtPasses);
    setTabOrder(txtPasses, List2);
    setTabOrder(List2, txtPassesZero);
    setTabOrder(txtPassesZero, List1);
    setTabOrder(List1, cmdMain);
    setFocusProxy(cmdMain);
    cmdMain->setFocus();

    connect(txtPasses, &QLineEdit::textChanged, this, &frmSetClean::txtPassesChange);
    // A list's Click: a mouse click on an item, or Enter on the item the
    // arrow keys have moved to.
    for (QObject* watched : {static_cast<QObject*>(txtPasses), static_cast<QObject*>(txtPassesZero),
                             static_cast<QObject*>(List1), static_cast<QObject*>(List2)})
        watched->installEventFilter(this);
    connect(List1, &QListWidget::itemClicked, this, &frmSetClean::List1Click);
    connect(List2, &QListWidget::itemClicked, this, &frmSetClean::List2Click);
    connect(chkActive, &QCheckBox::stateChanged, this, &frmSetClean::chkActiveClick);
    connect(cmdMain, &QPushButton::clicked, this, &frmSetClean::cmdMainClick);
}

void frmSetClean::Load()
{
    const auto& appSettings = program_.AppSettings;
    program_.MessageTitle = windowTitle();
    setHeight(static_cast<float>(appSettings.Height));
    setLeft(static_cast<float>(appSettings.Left));
    setTop(static_cast<float>(appSettings.Top));
    setWidth(static_cast<float>(appSettings.Width));
    keepOnScreen();

    txtPasses->setText(QString::number(appSettings.Passes));
    txtPassesZero->setEnabled(appSettings.Passes <= 0);
    txtPassesZero->setText(QString::number(appSettings.PassesZero));
    if (appSettings.Active == 0) {
        showActive(false);
        chkActive->setChecked(false);
    }
    if (appSettings.Active == 1) {
        showActive(true);
        chkActive->setChecked(true);
    }
    tooltip::AttachToolTips(Controls(), ToolTips);
}

QList<QObject*> frmSetClean::Controls() const
{
    return {cmdMain,   Frame1,        picCFXPBugFixfrmSetClean,
            chkActive, lblActive,     txtPasses,
            Label3,    txtPassesZero, Label1,
            List1,     List2};
}

void frmSetClean::showActive(bool active)
{
    setTextColour(lblActive, active ? designColour(design::kGreen) : designColour(design::kRed));
    lblActive->setText(active ? QStringLiteral("  Activated") : QStringLiteral("  Deactivated"));
}

bool frmSetClean::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtPasses || watched == txtPassesZero) {
        auto* box = static_cast<QLineEdit*>(watched);
        // The list opens for the mouse; the keyboard stays on the box, so
        // typing there is still answered. A greyed box has no Click, though
        // its filter still sees the mouse.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && box->isEnabled())
            clickBox(box);
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (opensList(key)) {
                openListFromKeyboard(box);
                return true;
            }
            if (producesCharacter(key)) {
                textBoxKeyPress();
                return true; // the key is discarded
            }
        }
    }
    if ((watched == List1 || watched == List2) && event->type() == QEvent::KeyPress) {
        auto* list = static_cast<QListWidget*>(watched);
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (list->currentItem())
                listClick(list, list->currentItem());
            return true;
        case Qt::Key_Escape:
            // Closed without a change.
            parkList(list);
            return true;
        default:
            break;
        }
    }
    return FormWindow::eventFilter(watched, event);
}

QListWidget* frmSetClean::listOf(const QLineEdit* box) const
{
    return box == txtPasses ? List2 : List1;
}

QLineEdit* frmSetClean::boxOf(const QListWidget* list) const
{
    return list == List2 ? txtPasses : txtPassesZero;
}

void frmSetClean::clickBox(QLineEdit* box)
{
    if (box == txtPasses)
        txtPassesClick();
    else
        txtPassesZeroClick();
}

// Opens the list as a click does, then hands it the keyboard with the
// box's number selected, so the arrow keys move from there.
void frmSetClean::openListFromKeyboard(QLineEdit* box)
{
    clickBox(box);
    QListWidget* list = listOf(box);
    const auto current = list->findItems(box->text(), Qt::MatchExactly);
    if (!current.isEmpty()) {
        list->setCurrentItem(current.first());
        list->scrollToItem(current.first(), QAbstractItemView::PositionAtCenter);
    }
    list->setFocus(Qt::OtherFocusReason);
}

void frmSetClean::listClick(QListWidget* list, QListWidgetItem* item)
{
    list->setCurrentItem(item);
    if (list == List2)
        List2Click();
    else
        List1Click();
}

void frmSetClean::showList(QListWidget* list, settings::Key key)
{
    list->clear();
    list->move(list->x(), pixels(kListShownTop));
    list->show();
    // Opened last, in front: a list opened over another covers it.
    list->raise();
    // Every value the key may take.
    const auto& row = settings::setting(key);
    for (int number = row.lowest; number <= row.highest; ++number)
        list->addItem(QString::number(number));
}

void frmSetClean::parkList(QListWidget* list)
{
    // The keyboard goes back to the box rather than to whatever Qt finds
    // next once the list is out of sight.
    QLineEdit* box = boxOf(list);
    if (focusWidget() == list && box->isEnabled())
        box->setFocus(Qt::OtherFocusReason);
    list->move(list->x(), pixels(kListParkedTop));
    list->hide();
}

void frmSetClean::txtPassesClick()
{
    showList(List2, settings::Key::Passes);
}

void frmSetClean::txtPassesZeroClick()
{
    showList(List1, settings::Key::PassesZero);
}

void frmSetClean::List2Click()
{
    takePick(List2, txtPasses, program_.AppSettings.Passes);
}

void frmSetClean::List1Click()
{
    takePick(List1, txtPassesZero, program_.AppSettings.PassesZero);
}

// The picked number goes into its box and into AppSettings, and the list
// is parked again.
void frmSetClean::takePick(QListWidget* list, QLineEdit* box, qint32& setting)
{
    const auto picked = list->selectedItems();
    if (picked.isEmpty() || !box->isEnabled())
        return;
    box->setText(picked.first()->text());
    setting = picked.first()->text().toInt();
    parkList(list);
}

void frmSetClean::txtPassesChange()
{
    txtPassesZero->setEnabled(!(numericValue(txtPasses->text()) > 0));
    // A greyed box takes no pick from a list that was open before.
    if (!txtPassesZero->isEnabled() && List1->isVisible())
        parkList(List1);
}

void frmSetClean::textBoxKeyPress()
{
    MessageBox::show(this,
                     QStringLiteral("Click The Box To Select From The List!") +
                         QStringLiteral("\r\n") + QStringLiteral("Click OK Button To Return."),
                     kCriticalStop, program_.MessageTitle,
                     // The box speaks of clicks; a screen reader also hears
                     // the keys that open the list.
                     QStringLiteral("Alt+Down or F4 opens the list."));
}

void frmSetClean::chkActiveClick()
{
    if (!chkActive->isChecked()) {
        showActive(false);
        program_.AppSettings.Active = 0;
    }
    if (chkActive->isChecked()) {
        showActive(true);
        program_.AppSettings.Active = 1;
    }
}

void frmSetClean::cmdMainClick()
{
    program_.switchToMain(*this);
}

void frmSetClean::SaveWindowState()
{
    saveGeometry(program_.services.store);
    settings::SaveAutoCleanValues(program_.services.store, program_.AppSettings);
    program_.releaseSettingsWindow();
    ToolTips.clear();
}

void frmSetClean::unloadWork()
{
    SaveWindowState();
}

void frmSetClean::afterClose()
{
    program_.endIfNoWindowLoaded();
}

} // namespace ui
