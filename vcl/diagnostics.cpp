// SPDX-License-Identifier: MIT
#include "vcl/diagnostics.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <exception>

#include "vcl/controls.h"
#include "vcl/forms.h"
#include "vcl/private.h"

namespace Vcl {

namespace {

TLifecycleObserver& LifecycleObserver()
{
    static TLifecycleObserver observer;
    return observer;
}

TPaintObserver& PaintObserver()
{
    static TPaintObserver observer;
    return observer;
}

int DispatchDepth = 0;

}  // namespace

void SetLifecycleObserver(TLifecycleObserver Observer)
{
    LifecycleObserver() = std::move(Observer);
}

void SetPaintObserver(TPaintObserver Observer)
{
    PaintObserver() = std::move(Observer);
}

int PaintCount(const TCustomControl& Control)
{
    return Control.FPaintCount;
}

void NotifyLifecycle(const char* Event, TObject* Subject)
{
    if (LifecycleObserver())
        LifecycleObserver()(Event, Subject);
}

void NotifyPaint(TCustomControl* Control, const QRegion& Area)
{
    if (PaintObserver())
        PaintObserver()(Control, Area);
}

void Dispatch(const std::function<void()>& Action)
{
    if (DispatchDepth > 0) {
        Action();
        return;
    }
    QString failure;
    bool failed = false;
    ++DispatchDepth;
    try {
        Action();
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        failure = QStringLiteral("Unknown exception");
    }
    --DispatchDepth;
    if (failed)
        ShowExceptionMessage(failure);
}

void ShowExceptionMessage(const QString& Message)
{
    if (QCoreApplication::instance() == nullptr)
        return;
    // Opened from the loop rather than here: the failing event may be a paint, where no window
    // may be shown, and the handlers around it must finish first.
    QTimer::singleShot(0, QCoreApplication::instance(), [Message] {
        QPointer<QWidget> parent = QApplication::activeWindow();
        auto* box = new QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(),
                                    Message, QMessageBox::Ok, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    });
}

}  // namespace Vcl
