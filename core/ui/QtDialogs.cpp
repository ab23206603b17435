#include "core/ui/QtDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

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
        box.setCheckBox(check);
    }
    box.addButton(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
    box.exec();
    return check && check->isChecked();
}
