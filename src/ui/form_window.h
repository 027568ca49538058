#pragma once

#include "settings/app_settings.h"
#include "settings/settings_store.h"

#include <QMainWindow>
#include <QMargins>

#include <optional>

namespace ui {

// The frame a window that is not framed yet is expected to get: the one
// the window manager drew around an earlier window of this run, or else the
// assumed one.
QMargins expectedFrame(const QWidget* window);

// A top-level window whose geometry is read and set in twips, as its
// outside measures: Height and Width include the frame, title bar and menu
// bar and grow with the desktop's text; Left and Top are where the frame's
// corner stands on the screen, at 15 twips a pixel whatever the text.
// Until the window manager has framed the window the frame is estimated:
// from a window framed earlier in this run, or else from the style. Once
// the real frame is known, a size set through the estimate is set again.
// The window is never narrower than its menu bar needs to show every menu
// title, and it carries the design's light palette.
class FormWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit FormWindow(QWidget* parent = nullptr);

    float Height() const;
    float Width() const;
    float Left() const;
    float Top() const;
    void setHeight(float twips);
    void setWidth(float twips);
    void setLeft(float twips);
    void setTop(float twips);
    void Move(float left, float top);

    // Moves the window the least that puts its outside wholly on the screen
    // that holds most of it: a place stored beside a screen's edge, with a
    // window that has grown with the desktop's text since. Where the window
    // system places windows itself, or the window is on no screen, nothing.
    void keepOnScreen();

    // The geometry as stored: whole twips.
    settings::WindowGeometry geometryTwips() const;

    // Keeps the window's geometry in the store, or in the record when one
    // window hands over to the other. Where the window system never says
    // where a window stands (Wayland), only the size: any position read
    // there would be made up, and the user's placement is kept instead.
    void saveGeometry(settings::SettingsStore& store) const;
    void storeGeometry(settings::AppSettingsRecord& record) const;

    // The frame around the window in pixels: the real one where known.
    QMargins frameMarginsPx() const;

    // The outer size as designed: the client area and menu bar inside the
    // frame the program assumes before any window is framed. Unlike Height
    // and Width it does not change once the window manager's real frame is
    // known, so every load of a window measures the same design.
    float HeightAsDesigned() const;
    float WidthAsDesigned() const;

    // The frame the window manager drew around an earlier window of this
    // run, used for windows it has not framed yet; empty to forget it.
    static void rememberFrame(std::optional<QMargins> frame);
    // The frame assumed before any window is framed; empty for the style's
    // own estimate (a title bar and a thin border).
    static void setAssumedFrame(std::optional<QMargins> frame);

    // The window's unload work, run once however the window goes: closed
    // by its frame, by "Exit", or by the program ending.
    void Unload();
    bool isUnloaded() const { return unloaded_; }

protected:
    // Sets the designed client area (below any menu bar) in twips.
    void setClientAreaTwips(double width, double height);
    bool event(QEvent* event) override;
    // What unloading stores and releases.
    virtual void unloadWork() = 0;
    // A close has unloaded the window; what follows it.
    virtual void afterClose() {}
    void closeEvent(QCloseEvent* event) override;

private:
    // The window is never narrower than this, whatever size it is given.
    int narrowestClientWidthPx() const;
    void setOuterSizePx(int width, int height);
    QRect outerRectPx() const;
    std::optional<QMargins> realFrameMargins() const;
    QMargins assumedFrame() const;

    QSize requestedOuterPx_;
    bool sizedWithRealFrame_ = false;
    bool unloaded_ = false;
};

} // namespace ui
