// SPDX-License-Identifier: MIT
#include "vcl/dispatch_p.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace Vcl {

namespace {

int DispatchDepth = 0;

QString ExceptionText(const std::exception_ptr& Failure)
{
    try {
        std::rethrow_exception(Failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

}  // namespace

void Dispatch(const std::function<void()>& Action)
{
    if (DispatchDepth > 0) {
        Action();
        return;
    }
    std::exception_ptr failure;
    ++DispatchDepth;
    try {
        Action();
    } catch (...) {
        failure = std::current_exception();
    }
    --DispatchDepth;
    if (failure)
        ShowExceptionMessage(ExceptionText(failure));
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

bool QtApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        ShowExceptionMessage(ExceptionText(std::current_exception()));
        return false;
    }
}

}  // namespace Vcl
