/*
 * Puts messages, questions, file choices and progress to the user through Qt's stock dialogs,
 * parented to whichever window is active at the moment of the call. The message and input
 * functions block until the user answers and keep nothing afterwards. Progress is the exception:
 * progressBegin leaves a dialog in progress_, progressStep updates it and reports cancellation,
 * and progressEnd removes it.
 */
#include "core/ui/QtDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QMessageBox>
#include <QPushButton>

// Splits style into bit fields: 0xF0 picks the icon, 0x0F the button set, and separate flags the
// default button. The answer is the id paired with the clicked button, so Qt's own button codes
// stay inside this method.
int QtDialogs::messageBox(const QString& text, quint16 style)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(text);
    switch (style & 0xF0) {
    case mbIconError: box.setIcon(QMessageBox::Critical); break;
    case mbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case mbIconWarning: box.setIcon(QMessageBox::Warning); break;
    case mbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    QList<QPair<QAbstractButton*, int>> buttons;
    auto add = [&](QMessageBox::StandardButton b, const QString& caption, int id) {
        QAbstractButton* btn = box.addButton(b);
        btn->setText(caption);
        buttons.append({btn, id});
    };
    switch (style & 0x0F) {
    case mbOKCancel: add(QMessageBox::Ok, QStringLiteral("Aceptar"), idOK); add(QMessageBox::Cancel, QStringLiteral("Cancelar"), idCancel); break;
    case mbYesNo: add(QMessageBox::Yes, QStringLiteral("Sí"), idYes); add(QMessageBox::No, QStringLiteral("No"), idNo); break;
    case mbRetryCancel: add(QMessageBox::Retry, QStringLiteral("Reintentar"), idRetry); add(QMessageBox::Cancel, QStringLiteral("Cancelar"), idCancel); break;
    default: add(QMessageBox::Ok, QStringLiteral("Aceptar"), idOK); break;
    }
    int def = (style & mbDefButton3) ? 2 : (style & mbDefButton2) ? 1 : 0;
    // A default beyond the last button falls back to the first: mbDefButton3 on a Yes/No box gives
    // def = 2 with two buttons, and indexing the list with 2 would run past its end.
    if (def >= buttons.size()) def = 0;
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons[def].first));
    box.raise();
    box.activateWindow();
    box.exec();
    for (const auto& b : buttons)
        if (box.clickedButton() == b.first) return b.second;
    // Closed with Escape: the cancel-like answer.
    return (style & 0x0F) == mbYesNo ? idNo : (style & 0x0F) == mbOK ? idOK : idCancel;
}

void QtDialogs::errorBeep()
{
    QApplication::beep();
}

// Returns the state of the tick, whichever way the box was closed. With an empty checkCaption
// there is no tick and the result is false.
bool QtDialogs::messageWithCheckBox(int kind, const QString& text, const QString& details, const QString& checkCaption)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setIcon(kind == 1 ? QMessageBox::Warning : kind == 2 ? QMessageBox::Critical : QMessageBox::Information);
    box.setText(text);
    if (!details.isEmpty())
        box.setInformativeText(details);
    QCheckBox* check = nullptr;
    if (!checkCaption.isEmpty()) {
        check = new QCheckBox(checkCaption);
        // The box takes ownership of the check box, so it needs no delete but must be read while
        // box still exists.
        box.setCheckBox(check);
    }
    box.addButton(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
    box.exec();
    return check && check->isChecked();
}

QtDialogs::~QtDialogs()
{
    delete progress_;
}

void QtDialogs::progressBegin(const QString& text, int maximum)
{
    // A second begin without an end drops the earlier dialog; on first use the pointer is null and
    // delete does nothing.
    delete progress_;
    progress_ = new QProgressDialog(text, QStringLiteral("Cancelar"), 0, maximum, QApplication::activeWindow());
    progress_->setWindowTitle(QApplication::applicationDisplayName());
    // Application modality keeps the user out of the other windows while progressStep handles
    // events.
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->setMinimumDuration(500);
    progress_->setValue(0);
}

bool QtDialogs::progressStep(int value, const QString& text)
{
    // Without a dialog the answer is to carry on, so a caller may step without progressBegin.
    if (!progress_) return true;
    if (!text.isEmpty()) progress_->setLabelText(text);
    progress_->setValue(value);
    // Lets a click on Cancelar arrive before wasCanceled is read.
    QApplication::processEvents();
    return !progress_->wasCanceled();
}

void QtDialogs::progressEnd()
{
    delete progress_;
    progress_ = nullptr;
}

QString QtDialogs::openFileName(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, folder, filter);
}

QString QtDialogs::saveFileName(const QString& caption, const QString& proposed, const QString& filter)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, proposed, filter);
}

QString QtDialogs::folderName(const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, folder);
}

bool QtDialogs::inputText(const QString& caption, const QString& label, QString& value)
{
    bool ok = false;
    const QString v = QInputDialog::getText(QApplication::activeWindow(), caption, label, QLineEdit::Normal, value, &ok);
    // On cancel the caller's value keeps what it had.
    if (ok) value = v;
    return ok;
}

bool QtDialogs::inputNumber(const QString& caption, const QString& label, double& value, double minimum, double maximum, int decimals)
{
    bool ok = false;
    const double v = QInputDialog::getDouble(QApplication::activeWindow(), caption, label, value, minimum, maximum, decimals, &ok);
    if (ok) value = v;
    return ok;
}
