// The program's application object: an error thrown by an action no window guards reaches the
// event loop, is shown and logged, and the program and its windows go on.
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/Registro.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/Aplicacion.h"

TEST(Aplicacion, AnErrorThatReachesTheEventLoopIsShownAndTheProgramGoesOn)
{
    ScriptedDialogs dialogs;
    QWidget ventana;
    ventana.setObjectName(QStringLiteral("frmPruebaErrores"));
    auto* boton = new QPushButton(QStringLiteral("Calcular"), &ventana);
    int pulsado = 0;
    QObject::connect(boton, &QPushButton::clicked, [&] {
        ++pulsado;
        throw EVelmora(QStringLiteral("No se puede calcular el importe."));
    });
    ventana.show();
    QTest::mouseClick(boton, Qt::LeftButton);
    QTest::mouseClick(boton, Qt::LeftButton);
    EXPECT_EQ(pulsado, 2);
    EXPECT_EQ(dialogs.texts().count(QStringLiteral("No se puede calcular el importe.")), 2) << dialogs.texts().join(u'|').toStdString();
    EXPECT_TRUE(ventana.isVisible());
    EXPECT_TRUE(UltimasLineasRegistro().join(u'\n').contains(QStringLiteral("frmPruebaErrores: No se puede calcular el importe.")));
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TAplicacion app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
