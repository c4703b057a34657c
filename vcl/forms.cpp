// SPDX-License-Identifier: MIT
#include "vcl/forms.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QSizeF>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#include "vcl/controls_p.h"
#include "vcl/dispatch_p.h"
#include "vcl/images_p.h"
#include "vcl/private.h"
#include "vcl/widget_p.h"
#include "vcl/window_system_p.h"

namespace Vcl {

TApplication* Application = nullptr;

namespace {

// The images of the icon group MAINICON, one file per size, as Qt's own icon of those images
// gives them. They are read when a window asks for them, as it is made and the window system
// takes its own copy of every size, and let go again as soon as the event loop next runs: kept,
// the decoded images (a quarter of a megabyte at 256 pixels) would stay in the program's memory
// for the whole of its life for nothing. A size that one image has is handed out as that image,
// as Qt's icon does, but without the copy that Qt's icon also keeps in the pixmap cache; any
// other size, mode or density goes through Qt's icon of the same images.
class MainIconEngine final : public QIconEngine
{
public:
    explicit MainIconEngine(QStringList Files) : Images(std::make_shared<Decoded>())
    {
        Images->Files = std::move(Files);
    }

    void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override
    {
        QtIcon().paint(Painter, Rect, Qt::AlignCenter, Mode, State);
    }

    QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override
    {
        if (Mode == QIcon::Normal) {
            for (const QPixmap& image : Loaded()) {
                if (image.size() == Size)
                    return image;
            }
        }
        return QtIcon().pixmap(Size, 1.0, Mode, State);
    }

    // What Qt's icon asks of its engine for a density above 1: Size is in device pixels up to
    // Qt 6.7 and in logical ones from 6.8, and Qt's icon of the images takes it on the same way.
    QPixmap scaledPixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State,
                         qreal Scale) override
    {
        if (!(Scale > 1.0))
            return pixmap(Size, Mode, State);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
        const QSize logical = (QSizeF(Size) / Scale).toSize();
#else
        const QSize logical = Size;
#endif
        return QtIcon().pixmap(logical, Scale, Mode, State);
    }

    QSize actualSize(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return QtIcon().actualSize(Size, Mode, State);
    }

    QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override
    {
        return QtIcon().availableSizes(Mode, State);
    }

    // Without reading an image, so that a check of the icon decodes nothing.
    bool isNull() override { return Images->Files.isEmpty(); }

    QString key() const override { return QStringLiteral("MainIconEngine"); }

    QIconEngine* clone() const override { return new MainIconEngine(*this); }

private:
    struct Decoded {
        QStringList Files;
        std::vector<QPixmap> Pixmaps;
    };

    const std::vector<QPixmap>& Loaded()
    {
        if (!Images->Pixmaps.empty())
            return Images->Pixmaps;
        for (const QString& file : std::as_const(Images->Files)) {
            QImage image = ReadPng(file);
            if (!image.isNull())
                Images->Pixmaps.push_back(QPixmap::fromImage(std::move(image)));
        }
        if (QCoreApplication::instance() != nullptr) {
            const std::weak_ptr<Decoded> images = Images;
            QTimer::singleShot(0, QCoreApplication::instance(), [images] {
                if (const auto held = images.lock())
                    held->Pixmaps.clear();
            });
        }
        return Images->Pixmaps;
    }

    // Qt's icon of the images, which picks and scales them for a size that none has; the
    // pixmap cache holds what it scales under the images' keys.
    QIcon QtIcon()
    {
        QIcon icon;
        for (const QPixmap& image : Loaded())
            icon.addPixmap(image);
        return icon;
    }

    // Shared by the engine's copies, which Qt makes as an icon is copied and changed.
    std::shared_ptr<Decoded> Images;
};

QIcon LoadMainIcon()
{
    const QDir dir(QStringLiteral(":/MAINICON"));
    QStringList files;
    // Filtered by hand: a name filter is a regular expression, and building one loads and
    // compiles PCRE2 for this one listing, half a megabyte of the program's memory.
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            files.append(dir.filePath(name));
    }
    if (files.isEmpty())
        return {};
    return QIcon(new MainIconEngine(std::move(files)));
}

// The fewest bits a pixel of a screen that Qt's widgets draw on: at 8, a colour-mapped screen,
// Qt's painter has no engine for the window and the group box's frame crashes.
constexpr int LowestDepth = 15;

// The largest window the application shows, in device pixels on a side, whatever the scale or
// the geometry that the user asks for: at four bytes a pixel its image takes at most 64 MiB, and
// as much again for each copy that Qt and the window system keep.
constexpr int LargestDeviceSide = 4096;

void CheckDepths()
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->depth() < LowestDepth)
            throw std::runtime_error(
                QStringLiteral("cannot draw on the display's screen %1, which has %2 bits a "
                               "pixel; it needs %3 or more (a display of 16 or 24 bits)")
                    .arg(QLatin1Char('"') + screen->name() + QLatin1Char('"'))
                    .arg(screen->depth())
                    .arg(LowestDepth)
                    .toStdString());
    }
}

// The smallest device pixel ratio the application draws at: below it the smallest of the
// style's parts, a 13-pixel indicator, rounds to no device pixel, and Qt 6.8's painter has no
// engine for the empty pixmap it would be drawn in.
constexpr qreal SmallestRatio = 0.1;

// The window's device size, its logical size times the ratio from any scale there is, including
// none at all, within what the application shows.
void CheckDeviceSize(const QWidget& Window)
{
    // A shown window's geometry is its own before the widget hears of it.
    const QWindow* handle = Window.windowHandle();
    const QScreen* screen = Window.screen();
    qreal ratio = 1.0;
    QSize size = Window.size();
    if (handle != nullptr) {
        ratio = handle->devicePixelRatio();
        size = handle->geometry().size();
    } else if (screen != nullptr) {
        ratio = screen->devicePixelRatio();
    }
    const QSizeF device = QSizeF(size) * ratio;
    const auto fits = [](qreal side) {
        return std::isfinite(side) && std::round(side) >= 1 && side <= LargestDeviceSide;
    };
    if (std::isfinite(ratio) && ratio >= SmallestRatio && fits(device.width())
        && fits(device.height()))
        return;
    throw std::runtime_error(
        QStringLiteral("cannot show its window of %1 x %2 logical pixels at a device pixel ratio "
                       "of %3 (set by QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS, QT_FONT_DPI, the "
                       "desktop's Xft.dpi or -qwindowgeometry), %4 x %5 device pixels: it shows "
                       "it at a ratio of %6 or more, and at most %7 device pixels on a side")
            .arg(size.width())
            .arg(size.height())
            .arg(ratio)
            .arg(device.width(), 0, 'g', 6)
            .arg(device.height(), 0, 'g', 6)
            .arg(SmallestRatio)
            .arg(LargestDeviceSide)
            .toStdString());
}

}  // namespace

// The form's window. Closing the main form ends the application and leaves the window on the
// screen until the application destroys it; another form just hides.
class FormWindow final : public TControlWidget<QWidget>
{
public:
    explicit FormWindow(TForm* Owner) : TControlWidget<QWidget>(Owner)
    {
        setFocusPolicy(Qt::NoFocus);
    }

    TForm* Form() const { return static_cast<TForm*>(Control); }

    // The frame the window manager adds becomes known only once it has framed the window; until
    // the window is active in that frame, the first show centres again whenever it changes.
    bool Settling = false;
    QMargins CentredWith;

    // While the window is being framed the window system may report no margins, or for a moment
    // ones that no frame has; those count as none.
    QMargins FrameMargins() const
    {
        if (windowHandle() == nullptr)
            return {};
        const QMargins margins = windowHandle()->frameMargins();
        constexpr int Widest = 256;
        for (int side : {margins.left(), margins.top(), margins.right(), margins.bottom()}) {
            if (side < 0 || side > Widest)
                return {};
        }
        return margins;
    }

protected:
    void closeEvent(QCloseEvent* Event) override
    {
        TForm* form = Form();
        if (form != nullptr && Application != nullptr && Application->MainForm() == form) {
            Event->ignore();
            Application->Terminate();
            return;
        }
        Event->accept();
        if (form != nullptr)
            form->TControl::SetVisible(false);
    }

    void showEvent(QShowEvent* Event) override
    {
        TControlWidget<QWidget>::showEvent(Event);
        if (Form() != nullptr && !Event->spontaneous())
            Form()->FirstShow();
    }

    bool event(QEvent* Event) override
    {
        const bool result = TControlWidget<QWidget>::event(Event);
        TForm* form = Form();
        if (form == nullptr)
            return result;
        if (Settling) {
            switch (Event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Expose:
            case QEvent::WindowActivate: {
                const QMargins margins = FrameMargins();
                if (margins != CentredWith)
                    form->Centre();
                // Activated inside a frame it has been centred with: the window manager is done.
                else if (Event->type() == QEvent::WindowActivate && !margins.isNull())
                    Settling = false;
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::KeyPress: Settling = false; break;
            default: break;
            }
        }
        if (Event->type() == QEvent::Paint && !Painted) {
            Painted = true;
            if (Application != nullptr && Application->MainForm() == form)
                AfterFirstPaint();
        }
        if (Event->type() == QEvent::WindowActivate && focusWidget() == nullptr)
            form->FocusFirstTabStop();
        // A system colour follows the desktop's theme when it changes while the form exists.
        if (Event->type() == QEvent::ApplicationPaletteChange)
            form->ColorChanged();
        return result;
    }

    // Once the window's first paint is done: the loop runs the timer after the paint's flush.
    static void AfterFirstPaint()
    {
        std::function<void()> hook = MainFormFirstPaintFact();
        if (hook)
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(hook));
    }

    bool Painted = false;

    bool focusNextPrevChild(bool Next) override
    {
        if (Form() != nullptr && Form()->MoveFocus(Next))
            return true;
        return QWidget::focusNextPrevChild(Next);
    }
};

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner), FFont(std::make_unique<TFont>())
{
    auto* window = new FormWindow(this);
    SetWidget(window);
    TControl::SetVisible(false);
    window->resize(320, 240);
    FFont->OnChange = [this] { Widget()->setFont(FFont->ToQFont()); };
    Widget()->setFont(FFont->ToQFont());
    ApplyColor();
    SetBorderIcons(FBorderIcons);
    if (Application != nullptr)
        Widget()->setWindowIcon(QApplication::windowIcon());
}

TForm::~TForm()
{
    FFont->OnChange = nullptr;
    DestroyHandle();
}

void TForm::SetBorderIcons(TBorderIcons Value)
{
    FBorderIcons = Value;
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (Value.Contains(biSystemMenu)) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (Value.Contains(biMinimize))
            flags |= Qt::WindowMinimizeButtonHint;
        if (Value.Contains(biMaximize))
            flags |= Qt::WindowMaximizeButtonHint;
        if (Value.Contains(biHelp) && !Value.Contains(biMinimize) && !Value.Contains(biMaximize))
            flags |= Qt::WindowContextHelpButtonHint;
    }
    if (Widget()->windowFlags() == flags)
        return;
    const bool visible = Widget()->isVisible();
    Widget()->setWindowFlags(flags);  // hides a shown window
    if (visible)
        Widget()->show();
}

void TForm::SetVisible(bool Value)
{
    TControl::SetVisible(Value);
    Widget()->setVisible(Value);
}

void TForm::Close()
{
    Widget()->close();
}

bool TForm::Active() const
{
    return Widget()->isActiveWindow();
}

void TForm::DoCreate()
{
    if (FCreated)
        return;
    FCreated = true;
    Dispatch([this] {
        if (OnCreate)
            OnCreate(this);
    });
}

void TForm::ColorChanged()
{
    ApplyColor();
}

void TForm::ApplyColor()
{
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Window, ColorToQColor(Color()));
    Widget()->setPalette(palette);
    Widget()->setAutoFillBackground(true);
}

void TForm::CaptionChanged()
{
    Widget()->setWindowTitle(Caption());
}

void TForm::FirstShow()
{
    if (FShown)
        return;
    FShown = true;
    TControl::SetVisible(true);
    MatchSizeIncrement();
    if (QWindow* window = Widget()->windowHandle()) {
        QObject::connect(window, &QWindow::screenChanged, Widget(),
                         [this](QScreen*) { MatchSizeIncrement(); });
    }
    Centre();
    auto* window = static_cast<FormWindow*>(Widget());
    window->Settling =
        FPosition != poDesigned && FPosition != poDefault && FPosition != poDefaultPosOnly;
    if (Widget()->focusWidget() == nullptr)
        FocusFirstTabStop();
}

// At a scale that is not whole, Qt asks the window manager for a resize increment of one logical
// pixel in whole device pixels (2 at 150 %, rounded up from 1.5) from a base size in device
// pixels too. A window manager that honours the increment, as the size hints ask, makes the
// window's size the base plus a whole number of steps: at 150 % the 334-pixel client, 501 device
// pixels, would open at 500, 333 logical pixels. The base is chosen so that the client's size is
// such a step on both axes, as it stands when the window is shown on a screen, Qt's rounding
// of sizes followed exactly.
void TForm::MatchSizeIncrement()
{
    QWindow* window = Widget()->windowHandle();
    if (window == nullptr)
        return;
    const qreal ratio = window->devicePixelRatio();
    const int step = (QSize(1, 1) * ratio).width();
    const auto base = [&](int logical) {
        if (step <= 1)
            return 0;
        const int device = (QSize(logical, 0) * ratio).width();
        for (int candidate = 0; candidate < 4 * step; ++candidate) {
            if ((device - (QSize(candidate, 0) * ratio).width()) % step == 0)
                return candidate;
        }
        return 0;
    };
    const QSize client = Widget()->size();
    Widget()->setBaseSize(base(client.width()), base(client.height()));
}

// Centres the outer frame: on the primary screen's whole area (the task bar does not count)
// for the main form, or over the main form or the owner for the others.
void TForm::Centre()
{
    if (FPosition == poDesigned || FPosition == poDefault || FPosition == poDefaultPosOnly)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect area = FPosition == poDesktopCenter ? screen->virtualGeometry() : screen->geometry();
    TForm* over = nullptr;
    if (FPosition == poMainFormCenter && Application != nullptr)
        over = Application->MainForm();
    else if (FPosition == poOwnerFormCenter)
        over = dynamic_cast<TForm*>(Owner());
    if (over != nullptr && over != this && over->Widget()->isVisible())
        area = over->Widget()->frameGeometry();

    // The client's place is set, not the frame's: Qt would turn a frame position into a client
    // one with the frame it last knew of, which may be none yet.
    auto* window = static_cast<FormWindow*>(Widget());
    const QMargins margins = window->FrameMargins();
    window->CentredWith = margins;
    const QSize client = window->size();
    const QSize outer = client.grownBy(margins);
    const QPoint frame(area.x() + (area.width() - outer.width()) / 2,
                       area.y() + (area.height() - outer.height()) / 2);
    window->setGeometry(QRect(frame + QPoint(margins.left(), margins.top()), client));
}

void TForm::FocusFirstTabStop()
{
    std::vector<TWinControl*> stops;
    CollectTabStops(stops);
    for (TWinControl* stop : stops) {
        if (stop->CanFocus()) {
            stop->SetFocus();
            return;
        }
    }
}

// Tab and Shift+Tab visit the tab stops in their tab order, nested ones in place; a radio
// group is visited at its selected button.
bool TForm::MoveFocus(bool Forward)
{
    std::vector<TWinControl*> stops;
    CollectTabStops(stops);
    std::erase_if(stops, [](TWinControl* stop) { return !stop->CanFocus(); });
    if (stops.empty())
        return false;
    const int count = static_cast<int>(stops.size());
    int current = -1;
    for (int i = 0; i < count; ++i) {
        if (stops[static_cast<std::size_t>(i)]->Focused())
            current = i;
    }
    int next = 0;
    if (current < 0)
        next = Forward ? 0 : count - 1;
    else
        next = (current + (Forward ? 1 : count - 1)) % count;
    stops[static_cast<std::size_t>(next)]->FocusTarget()->setFocus(
        Forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// A form's window that another client destroys (xdotool windowclose, a tool that kills a
// client's windows) leaves the form with no window for good: it closes as by its close box,
// which for the main form ends the application. Qt asks for structure notification on its
// top-level windows, so the X server tells it of their destruction.
class DestroyedWindowWatch final : public QAbstractNativeEventFilter
{
public:
    DestroyedWindowWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~DestroyedWindowWatch() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    DestroyedWindowWatch(const DestroyedWindowWatch&) = delete;
    DestroyedWindowWatch& operator=(const DestroyedWindowWatch&) = delete;

    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) override
    {
        if (EventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(Message);
        // The top bit marks an event that a client sent, not the server.
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        const WId window = static_cast<const xcb_destroy_notify_event_t*>(Message)->window;
        // Closed from the loop, once Qt is done with the event; by then a window that the
        // program destroyed itself belongs to no form.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [window] { CloseFormOf(window); }, Qt::QueuedConnection);
        return false;
    }

private:
    static void CloseFormOf(WId Window)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* formWindow = dynamic_cast<FormWindow*>(widget);
            if (formWindow != nullptr && formWindow->Form() != nullptr
                && formWindow->internalWinId() == Window) {
                formWindow->Form()->Close();
                return;
            }
        }
    }
};

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr)
{
    if (Application != nullptr)
        throw std::logic_error("Only one application object may exist");
    // The program's hook is for this start alone, whether it succeeds or not.
    const std::function<void()> started = TakeWindowSystemStartedFact();
    {
        const WindowSystemStart start(argc, argv);
        FApplication = std::make_unique<QtApplication>(argc, argv);
    }
    if (started)
        started();
    CheckDepths();
    QApplication::setQuitOnLastWindowClosed(false);
    FDestroyedWindows = std::make_unique<DestroyedWindowWatch>();
    // On Wayland the desktop takes the icon from the desktop entry that the window's app id
    // names; a window icon there is only drawn by Qt's own title bar, over the start of the
    // caption. The window has one on X11, where the window manager shows it.
    const QIcon icon = QApplication::platformName().startsWith(QLatin1String("wayland"))
        ? QIcon()
        : LoadMainIcon();
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    ApplyPlatformFacts();
    Application = this;
    NotifyLifecycle("ApplicationCreated", this);
}

// The forms go while Qt's application object still exists, which their widgets need. The
// shutdown ends with Qt's application object, which closes the connection to the window system.
TApplication::~TApplication()
{
    DestroyComponents();
    NotifyLifecycle("ApplicationDestroyed", this);
    FDestroyedWindows.reset();
    Application = nullptr;
    FApplication.reset();
}

void TApplication::Initialize()
{
    NotifyLifecycle("Initialize", this);
}

// Every form is a top-level window of its own, so the main form carries the taskbar button
// either way; there is no hidden application window to keep off the taskbar.
void TApplication::SetMainFormOnTaskBar(bool Value)
{
    FMainFormOnTaskBar = Value;
    NotifyLifecycle("MainFormOnTaskBar", this);
}

String TApplication::Title() const
{
    return QCoreApplication::applicationName();
}

void TApplication::BeginCreateForm()
{
    NotifyLifecycle("CreateFormBegin", this);
}

void TApplication::EndCreateForm(TForm* Form)
{
    Form->DoCreate();
    if (FMainForm == nullptr)
        FMainForm = Form;
    NotifyLifecycle("CreateFormEnd", Form);
}

void TApplication::Run()
{
    if (FMainForm == nullptr)
        return;
    NotifyLifecycle("RunBegin", this);
    // Before the window exists, and again once it is shown, where Qt has applied the geometry
    // that the command line asks for; the loop has not run, so nothing has been drawn.
    CheckDeviceSize(*ControlWidget(*FMainForm));
    FMainForm->Show();
    CheckDeviceSize(*ControlWidget(*FMainForm));
    if (!FTerminated)
        QApplication::exec();
    NotifyLifecycle("RunEnd", this);
}

// Not quit(): Qt's quit asks every window to close first, and the main form refuses, staying
// on the screen until the application destroys it.
void TApplication::Terminate()
{
    FTerminated = true;
    QCoreApplication::exit(0);
}

void TApplication::CloseMainForm()
{
    if (FMainForm != nullptr)
        FMainForm->Close();
    else
        Terminate();
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation)
{
    if (Operation == opRemove && AComponent == FMainForm)
        FMainForm = nullptr;
}

}  // namespace Vcl
