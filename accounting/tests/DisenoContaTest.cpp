// The layout and run shared by the batch posting windows, on the offscreen platform.
#include <gtest/gtest.h>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "accounting/ui/DisenoConta.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "base/Reloj.h"

namespace {

// One window goes through a declined run, two accepted runs and an empty one before it is closed,
// so each stage starts from the memo, bar and messages the one before left.
TEST(DisenoConta, ARunAsksFirstListsEachFailureStepsTheBarAndSaysItEnded)
{
    ScriptedDialogs dialogs;
    QDialog ventana;
    TDisenoConta d(ventana);
    EXPECT_EQ(d.memo->objectName(), QStringLiteral("mmObservaciones"));
    EXPECT_TRUE(d.memo->isReadOnly());
    EXPECT_TRUE(d.aceptar->isDefault());
    EXPECT_EQ(d.cancelar->toolTip(), QStringLiteral("Volver a la pantalla anterior"));
    // Asserted rather than expected, because the next check dereferences the same cast.
    ASSERT_TRUE(qobject_cast<QGroupBox*>(d.memo->parentWidget()));
    EXPECT_EQ(qobject_cast<QGroupBox*>(d.memo->parentWidget())->title(), QStringLiteral("Observaciones:"));
    QDateEdit* desde = d.Fecha(QStringLiteral("Fecha desde:"));
    QDateEdit* hasta = d.Fecha(QStringLiteral("Fecha hasta:"));
    EXPECT_EQ(d.form->rowCount(), 2);
    EXPECT_EQ(desde->displayFormat(), QStringLiteral("dd/MM/yyyy"));
    // A valid date is proposed as given, while the null one for the end falls back to today.
    TDisenoConta::Propone(desde, hasta, QDate(2026, 3, 1), QDate());
    EXPECT_EQ(desde->date(), QDate(2026, 3, 1));
    EXPECT_EQ(hasta->date(), reloj::hoy());

    // No (the default answer): nothing runs and the memo keeps what it had.
    d.memo->setPlainText(QStringLiteral("anterior"));
    bool corrido = false;
    // Stands in for a posting loop: document 2 reports its error and still takes its step, so
    // three documents give one memo line and three steps of the bar.
    const auto corre = [&](const TDisenoConta::TError& error, const TDisenoConta::TPaso& paso) {
        corrido = true;
        for (int i = 1; i <= 3; ++i) {
            if (i == 2) error(QStringLiteral("Remesa 2:  rechazada"));
            paso();
        }
    };
    EXPECT_FALSE(d.Ejecuta(3, QStringLiteral("¿Está seguro de que desea contabilizar 3 remesas?"), QStringLiteral("Nada."), corre));
    EXPECT_FALSE(corrido);
    EXPECT_EQ(d.memo->toPlainText(), QStringLiteral("anterior"));
    // Must hold before shown[0] is read below.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("¿Está seguro de que desea contabilizar 3 remesas?"));
    EXPECT_EQ(dialogs.shown[0].defaultButton(), 2);

    // Both values of the last argument must give the same outcome. The memo is compared whole, so
    // the first pass shows that "anterior" was cleared and the second that the error line is not
    // listed twice.
    for (const bool eventos : {false, true}) {
        dialogs.answer(idYes);
        EXPECT_TRUE(d.Ejecuta(3, QStringLiteral("¿?"), QStringLiteral("Nada."), corre, eventos));
        EXPECT_EQ(d.memo->toPlainText(), QStringLiteral("Remesa 2:  rechazada"));
        EXPECT_EQ(d.progreso->maximum(), 3);
        EXPECT_EQ(d.progreso->value(), 3);
        EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("El proceso de enlace contable ha finalizado."));
    }
    // Nothing to post: the notice, never a question about 0 documents, and nothing runs.
    corrido = false;
    // Drops the questions of the earlier runs, so the checks below see just what the empty run
    // shows.
    dialogs.shown.clear();
    EXPECT_FALSE(d.Ejecuta(0, QStringLiteral("¿Está seguro de que desea contabilizar 0 remesas?"),
                           QStringLiteral("No hay remesas pendientes de contabilizar entre esas fechas."), corre));
    EXPECT_FALSE(corrido);
    for (const auto& m : dialogs.shown) EXPECT_FALSE(m.text.contains(QStringLiteral("contabilizar 0"))) << m.text.toStdString();
    // The notice may come as a dialog or as the pending message; either is accepted.
    const QString aviso = dialogs.shown.isEmpty() ? MensajePendienteActual().texto : dialogs.shown.last().text;
    EXPECT_EQ(aviso, QStringLiteral("No hay remesas pendientes de contabilizar entre esas fechas."));
    // "&Cancelar" closes the window.
    ventana.show();
    d.cancelar->click();
    // A QDialog's result is Rejected from the start, so it is the visibility that shows the click
    // took effect.
    EXPECT_FALSE(ventana.isVisible());
    EXPECT_EQ(ventana.result(), QDialog::Rejected);
}

} // namespace
